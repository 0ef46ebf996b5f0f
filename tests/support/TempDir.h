// A fresh private folder under the temporary directory, removed with everything in
// it when the object goes.
#pragma once

#include <map>
#include <string>

namespace pvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a name inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }
    // Writes a file inside the folder, making its folders, and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // Makes folders inside this one, one inside the other, until a folder's
    // path has exactly `length` bytes (a path near the system's limit), and
    // returns that path.
    std::string DeepFolder(size_t length) const;

private:
    std::string m_path;
};

// Makes a folder the process's working folder for a scope, then goes back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string m_previous;
};

// The whole file as bytes (empty when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Replaces the file's contents (creating it); throws when it cannot.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Every file below `root` + `relative` by its path relative to `root`
// ("/a/b.txt"), with its bytes, and every folder as "/a/" with none.
void ReadTree(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out);

}  // namespace pvtest
