/*
 * Saves folders, files, contacts, links and uploads as lines of tab-separated text in one state
 * file, and restores them from it. File bytes stay beside it in the data folder as body files,
 * which the lines refer to by name. Write and Read must agree on the order and number of fields in
 * each record kind. File records precede the details, links and uploads that name them, because
 * Read drops those whose file it has not met. Load finishes by deleting body files that the model
 * does not use.
 */
#include "SavedData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "ServiceModel.h"

namespace pvlocal {

namespace {

constexpr const char* kStateFile = "state";
// Read compares the first line with this text exactly, so a change here makes it refuse state
// files written before.
constexpr const char* kHeader = "pv-localservice data 1";
constexpr const char* kBodyPrefix = "body-";

// Leaves no raw tab or line break in a field, which lets Read cut the text into lines and the
// lines into fields before it unescapes anything. The backslash is doubled so that a literal
// backslash followed by "t" does not come back as a tab.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has no partner and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // A character other than t, n or r stands for itself, which is how a doubled backslash
        // becomes a single one.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Builds the text field by field: m_first holds back the tab before the first field of a line, and
// End closes the line and sets it again.
class RecordWriter {
public:
    RecordWriter& Field(const std::string& text) {
        m_out << (m_first ? "" : "\t") << Escape(text);
        m_first = false;
        return *this;
    }
    RecordWriter& Field(int64_t number) { return Field(std::to_string(number)); }
    // A string literal passed to Field would pick this overload, since a pointer converts to bool
    // ahead of std::string. That is why callers wrap literals in std::string, and narrower
    // integers in int64_t, which would otherwise fit the number and bool overloads equally well.
    RecordWriter& Field(bool flag) { return Field(std::string(flag ? "1" : "0")); }
    void End() {
        m_out << "\n";
        m_first = true;
    }
    std::string Text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    bool m_first = true;
};

// The fields of one line, checked for their count.
class Record {
public:
    Record(const std::string& line, int number) : m_number(number) {
        size_t start = 0;
        while (true) {
            const size_t tab = line.find('\t', start);
            // When no tab is left, the count is far larger than the line and substr stops at its
            // end. At least one field is therefore stored even for an empty line, so Kind can read
            // index 0. Two tabs in a row give an empty field.
            m_fields.push_back(Unescape(line.substr(start, tab - start)));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
    }
    const std::string& Kind() const { return m_fields[0]; }
    // The count leaves out the kind, so a "link" record with Expect(3) has 4 fields. Text and
    // Number do not check their index, so this must be called before them.
    void Expect(size_t count) const {
        if (m_fields.size() != count + 1) {
            Fail("expected " + std::to_string(count) + " fields after " + Kind());
        }
    }
    const std::string& Text(size_t index) const { return m_fields[index]; }
    int64_t Number(size_t index) const {
        try {
            size_t used = 0;
            const int64_t value = std::stoll(m_fields[index], &used);
            // Refuses trailing text: for "12x" stoll uses 2 of 3 characters, and the code goes on
            // to Fail. An empty or too large number makes stoll throw and ends there as well.
            if (used == m_fields[index].size()) {
                return value;
            }
        } catch (const std::exception&) {
        }
        Fail("not a number: " + m_fields[index]);
        return 0;
    }
    bool Flag(size_t index) const { return Number(index) != 0; }
    // The exception leaves Read through its caller, with the line number in its text.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("saved data, line " + std::to_string(m_number) + ": " + what);
    }

private:
    std::vector<std::string> m_fields;
    int m_number;
};

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StatePath(const std::string& folder) {
    return folder + "/" + kStateFile;
}

// Names from the state file are joined to the data folder's path, so a slash is refused to keep
// them inside it: "body-/../x" is no body name. Load and Reset also use this to tell which files
// they may delete.
bool IsBodyName(const std::string& name) {
    return name.rfind(kBodyPrefix, 0) == 0 && name.find('/') == std::string::npos;
}

}  // namespace

std::string SavedData::Write(ServiceModel& model) {
    RecordWriter out;
    out.Field(std::string(kHeader)).End();
    const ContentStore& content = model.Content();
    out.Field(std::string("next_folder")).Field(content.m_next_folder).End();
    for (const auto& [id, folder] : content.m_folders) {
        out.Field(std::string("folder"))
            .Field(id)
            .Field(folder.owner)
            .Field(folder.name)
            .Field(folder.parent_id);
        out.Field(folder.password).Field(folder.shared).Field(folder.business_shared).End();
    }
    const TransferModel& transfers = model.Transfers();
    for (const auto& [id, file] : transfers.m_files) {
        // Bodies of the data folder are named; an empty file needs none. Bytes
        // held only in memory (test files) are not kept.
        const std::string path = file.bytes ? file.bytes->DiskPath() : std::string();
        // A file with a disk path is saved under its body's name, and one with no bytes or zero
        // size gets an empty name. One whose bytes are only in memory is skipped, and the continue
        // skips its details too.
        if (path.empty() && file.bytes && file.bytes->size() != 0) {
            continue;
        }
        out.Field(std::string("file")).Field(id).Field(file.owner).Field(file.name).Field(file.description);
        // Only the last part of the path is written, so the data folder can be moved; Read puts
        // the current folder in front of it.
        out.Field(file.password).Field(file.folder_id).Field(BaseName(path)).End();
        const auto details = content.m_details.find(id);
        if (details != content.m_details.end()) {
            const FileDetails& d = details->second;
            out.Field(std::string("details")).Field(id).Field(d.upload_time).Field(d.last_download_time);
            out.Field(d.time_limit_end).Field(int64_t{d.downloads}).Field(int64_t{d.download_limit});
            out.Field(int64_t{d.limit_action}).Field(d.limit_action_to_folder).Field(d.business_shared).End();
        }
    }
    for (const auto& [owner, contacts] : content.m_contacts) {
        for (const StoredContact& contact : contacts) {
            out.Field(std::string("contact")).Field(owner).Field(contact.email).Field(contact.name);
            out.Field(contact.description).Field(int64_t{contact.type}).End();
        }
    }
    for (const auto& [token, link] : transfers.m_links) {
        // A file skipped above as held only in memory still passes this test, so its link is
        // written; Read then drops the link for want of a file record.
        if (transfers.m_files.count(link.file_id) != 0) {
            out.Field(std::string("link")).Field(token).Field(link.file_id).Field(link.expired).End();
        }
    }
    // An upload's bytes are its body's, held from byte 0 on: the count is the
    // body's size when it is read back, so a piece that arrives changes no line.
    for (const auto& [id, upload] : transfers.m_uploads) {
        // An upload without a file_id has no file to lose and is kept.
        if (!upload.file_id.empty() && transfers.m_files.count(upload.file_id) == 0) {
            continue;  // its file was removed: the address is gone with it
        }
        // An upload without a body gets an empty last field, which Read takes as no body to open.
        const std::string body = upload.data ? BaseName(upload.data->Path()) : std::string();
        out.Field(std::string("upload")).Field(id).Field(upload.email).Field(upload.max_file_size);
        out.Field(upload.announced_size).Field(upload.expired).Field(upload.file_id);
        out.Field(upload.reached_complete).Field(body).End();
    }
    return out.Text();
}

void SavedData::Read(const std::string& text, ServiceModel& model, const std::string& folder) {
    ContentStore& content = model.Content();
    TransferModel& transfers = model.Transfers();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Checked before the model is touched. A bad record further down also throws, but the records
    // before it are already in the model by then.
    if (!std::getline(in, line) || line != kHeader) {
        throw std::runtime_error("saved data: not a state file of this service");
    }
    ++number;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) {
            continue;
        }
        const Record record(line, number);
        const std::string& kind = record.Kind();
        if (kind == "next_folder") {
            record.Expect(1);
            content.m_next_folder = record.Number(1);
        } else if (kind == "folder") {
            record.Expect(7);
            content.m_folders[record.Text(1)] =
                StoredFolder{record.Text(1), record.Text(2), record.Text(3), record.Text(4),
                             record.Text(5), record.Flag(6), record.Flag(7)};
        } else if (kind == "file") {
            record.Expect(7);
            // Stays in place when the body name is empty, so an empty file comes back with an
            // empty body rather than a null one.
            FileBytes body = FileBody::InMemory(std::string());
            if (!record.Text(7).empty()) {
                if (!IsBodyName(record.Text(7))) {
                    record.Fail("not a body name: " + record.Text(7));
                }
                body = FileBody::OpenKept(folder + "/" + record.Text(7));
                if (!body) {
                    continue;  // its bytes are gone: the file is too
                }
            }
            transfers.m_files[record.Text(1)] =
                StoredFile{record.Text(1), record.Text(2), record.Text(3), record.Text(4),
                           record.Text(5), record.Text(6), std::move(body)};
        } else if (kind == "details") {
            record.Expect(9);
            // Its file may have been dropped above because its body could not be opened. Testing
            // first also avoids the operator[] below creating details for a file that does not
            // exist.
            if (transfers.m_files.count(record.Text(1)) == 0) {
                continue;
            }
            FileDetails& d = content.m_details[record.Text(1)];
            d.upload_time = record.Number(2);
            d.last_download_time = record.Number(3);
            d.time_limit_end = record.Number(4);
            d.downloads = static_cast<int32_t>(record.Number(5));
            d.download_limit = static_cast<int32_t>(record.Number(6));
            d.limit_action = static_cast<int32_t>(record.Number(7));
            d.limit_action_to_folder = record.Text(8);
            d.business_shared = record.Flag(9);
        } else if (kind == "contact") {
            record.Expect(5);
            // Appended, so an owner's contacts keep the order in which Write put them out.
            content.m_contacts[record.Text(1)].push_back(
                {record.Text(2), record.Text(3), record.Text(4), static_cast<int32_t>(record.Number(5))});
        } else if (kind == "link") {
            record.Expect(3);
            if (transfers.m_files.count(record.Text(2)) != 0) {
                transfers.m_links[record.Text(1)] =
                    DownloadLink{record.Text(1), record.Text(2), record.Flag(3)};
            }
        } else if (kind == "upload") {
            record.Expect(8);
            if (!record.Text(6).empty() && transfers.m_files.count(record.Text(6)) == 0) {
                continue;
            }
            UploadSession& upload = transfers.m_uploads[record.Text(1)];
            upload.id = record.Text(1);
            upload.email = record.Text(2);
            upload.max_file_size = record.Number(3);
            upload.announced_size = record.Number(4);
            upload.expired = record.Flag(5);
            upload.file_id = record.Text(6);
            upload.reached_complete = record.Flag(7);
            if (!record.Text(8).empty()) {
                if (!IsBodyName(record.Text(8))) {
                    record.Fail("not a body name: " + record.Text(8));
                }
                // Without its body the address still takes the upload, from byte 0.
                upload.data = BodyWriter::OpenKept(folder + "/" + record.Text(8));
            }
        } else {
            record.Fail("unknown record " + kind);
        }
    }
}

bool SavedData::Load(ServiceModel& model) {
    const std::string folder = model.Transfers().DataFolderPath();
    std::ifstream in(StatePath(folder), std::ios::binary);
    bool loaded = false;
    // Without a state file the model stays as it is and the result is false, but the clean-up
    // below still runs and removes body files left in the folder.
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        // If this throws, the clean-up below is not reached, so a state file that cannot be read
        // does not cost the bodies it names.
        Read(text.str(), model, folder);
        loaded = true;
    }
    // Collected after Read, so bodies of records that were dropped there count as unused. A file
    // without a disk path adds an empty name, which matches no body.
    std::set<std::string> used;
    for (const auto& entry : model.Transfers().m_files) {
        if (entry.second.bytes) {
            used.insert(BaseName(entry.second.bytes->DiskPath()));
        }
    }
    for (const auto& entry : model.Transfers().m_uploads) {
        if (entry.second.data) {
            used.insert(BaseName(entry.second.data->Path()));
        }
    }
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsBodyName(name) && used.count(name) == 0) {
            ::unlink(entry.path().c_str());
        }
    }
    return loaded;
}

// `last` is the caller's copy of the text saved last; an equal text means no disk write at all.
void SavedData::Save(ServiceModel& model, std::string& last) {
    std::string text = Write(model);
    if (text == last) {
        return;
    }
    const std::string folder = model.Transfers().DataFolderPath();
    // Written beside the state file and then renamed over it, so the old state stays whole until
    // the new text is complete. The same folder keeps both on one file system, which rename needs.
    const std::string temp = StatePath(folder) + ".new";
    {
        // The block closes the stream before the rename, and the flush brings a failed write to
        // light while the old state file is still in place.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            throw std::runtime_error("cannot write " + temp);
        }
    }
    ::chmod(temp.c_str(), 0600);
    // The mode is set to owner-only before this step, so the text, which holds passwords and link
    // tokens, does not appear under its final name with wider access.
    if (std::rename(temp.c_str(), StatePath(folder).c_str()) != 0) {
        throw std::runtime_error("cannot replace " + StatePath(folder));
    }
    // Updated only after the rename succeeded, so after a failure the next call with the same text
    // tries again.
    last = std::move(text);
}

// Removes the state file and the body files and leaves other files in the folder alone. It works
// on the disk only: a model already loaded keeps its records.
void SavedData::Reset(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsBodyName(name) || name == kStateFile) {
            ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace pvlocal
