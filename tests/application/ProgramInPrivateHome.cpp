/*
 * Runs the program under test as a child process with its home, settings, runtime folder and logs
 * inside one test folder, then reads back what it leaves there. SetUp makes the folders, Start
 * builds the environment and launches, and WaitForText and Command follow the running program
 * through files. Changes to m_env, UseCommands included, must come before Start, which copies them
 * into the child's environment. The remaining helpers turn saved queue text into short lists that
 * tests can compare.
 */
#include "ProgramInPrivateHome.h"

#include <sys/stat.h>

#include <thread>

namespace pvprogramtest {

const char* const kToken = PV_TEST_HANDSHAKE_TOKEN;

void ProgramRun::Start(const std::vector<std::string>& args) {
    pvtest::ChildOptions options;
    for (const std::string& entry : EnvironmentWithoutUserFolders()) {
        // An inherited variable that the test sets itself is left out here, so that the loop over
        // m_env below doesn't add a second entry of the same name.
        if (m_env.count(entry.substr(0, entry.find('='))) == 0) {
            options.environment.push_back(entry);
        }
    }
    const std::string home = m_folder.File("home");
    options.environment.push_back("HOME=" + home);
    options.environment.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    // Keywright, started from the program, writes its desktop entries there.
    options.environment.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    // The system folders only: the toolkit finds its MIME database and
    // icons there, and nothing of ours is installed in them.
    options.environment.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
    options.environment.push_back("XDG_RUNTIME_DIR=" + m_folder.File("runtime"));
    options.environment.push_back("PV_REGISTRY_ROOT=" + m_folder.File("registry"));
    options.environment.push_back("PV_DIALOG_LOG=" + m_folder.File("dialogs.txt"));
    for (const auto& [name, value] : m_env) {
        options.environment.push_back(name + "=" + value);
    }
    options.workingFolder = m_folder.File("work");
    // What the toolkit says on the terminal, for the tests to read.
    options.stderrPath = m_folder.File("stderr.txt");
    std::vector<std::string> argv = {m_program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    // ASSERT_TRUE leaves only Start on failure; the calling test runs on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(m_process.Start(argv, options, &error)) << error;
}

// Polls every 20 ms until the text appears, the program ends or kDeadline passes. Text already in
// the file counts at once.
bool ProgramRun::WaitForText(const std::string& file, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
        if (ReadWholeFile(m_folder.File(file)).find(text) != std::string::npos) {
            return true;
        }
        if (m_process.HasEnded()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::vector<std::string>> SavedQueue(const std::string& config) {
    std::vector<std::vector<std::string>> entries;
    bool inQueue = false;
    for (const std::string& line : SplitLines(config)) {
        if (!line.empty() && line[0] == '[') {
            inQueue = line == "[QueuedFiles]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inQueue || equals == std::string::npos) {
            continue;
        }
        std::vector<std::string> fields;
        std::string value = line.substr(equals + 1);
        size_t start = 0;
        for (size_t bar; (bar = value.find('|', start)) != std::string::npos; start = bar + 1) {
            fields.push_back(value.substr(start, bar - start));
        }
        // The rest after the last bar is a field too: "a||b" gives "a", "" and "b", and an empty
        // value gives one empty field.
        fields.push_back(value.substr(start));
        entries.push_back(fields);
    }
    return entries;
}

std::vector<std::string> RestoredForm(const std::vector<std::string>& entry) {
    // Index 15 is the highest read below; a shorter entry comes back whole.
    if (entry.size() < 16) {
        return entry;
    }
    const bool web = entry[1].rfind("https://", 0) == 0 || entry[1].rfind("http://", 0) == 0;
    // A "U" entry is known by field 2 if field 1 is a web address, else by field 1; other kinds
    // use field 5.
    const std::string& what = entry[0] == "U" ? (web ? entry[2] : entry[1]) : entry[5];
    return {entry[0], what, entry[3], entry[11], entry[15]};
}

std::vector<std::vector<std::string>> RestoredForms(const std::vector<std::vector<std::string>>& entries) {
    std::vector<std::vector<std::string>> forms;
    for (const auto& entry : entries) {
        forms.push_back(RestoredForm(entry));
    }
    return forms;
}

void ProgramRun::UseCommands() {
    const std::string commands = m_folder.File("commands");
    ::mkdir(commands.c_str(), 0700);
    Set("PV_LIST_COMMANDS", commands);
}

bool ProgramRun::Command(const std::string& text, bool wait) {
    const std::string name = "commands/" + std::to_string(++m_commands);
    const std::string base = m_folder.File(name);
    WriteWholeFile(base + ".tmp", text + "\n");
    // The rename makes the finished text appear under the .cmd name in one step, so a reader of
    // that name can't see half a command.
    if (::rename((base + ".tmp").c_str(), (base + ".cmd").c_str()) != 0) {
        return false;
    }
    return !wait || WaitForText(name + ".done", "rows=");
}

void ProgramTest::SetUp() {
    // Parents come before children, as mkdir makes one level only.
    for (const char* dir : {"home", "home/.config", "home/.config/Parcelvia Trovel", "work", "runtime"}) {
        ASSERT_EQ(::mkdir(folder.File(dir).c_str(), 0700), 0) << dir;
    }
}

}  // namespace pvprogramtest
