// A strict model of what survives a power cut, replayed over the calls that
// a real run made: a file's data is on the disk only up to its last flush,
// and a name made, moved or removed only once its folder was flushed after
// it. Everything else may or may not have reached the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pk2::test {

// One call recorded by the call recorder.
struct RecordedCall {
    std::string kind;
    int fd = -1;
    int fd2 = -1;
    long long number = 0;
    std::string path;
    std::string path2;
    std::string data;
};

// The calls of a recorder's log, in order; a damaged log is an error in
// problem.
std::vector<RecordedCall> ReadCallLog(const std::filesystem::path& log, std::string& problem);

// Which bytes a file holds in one state: the first `version` changes made to it.
struct FileVersion {
    int node = -1;
    std::size_t version = 0;
};

// The files and folders below the root that one crash state holds.
struct CrashState {
    std::string description;  // where the power went and what reached the disk
    std::map<std::string, FileVersion> files;
    std::vector<std::string> folders;

    // Equal keys mean equal states.
    std::string Key() const;
};

using FolderContent = std::map<std::string, std::string>;

class CrashModel {
public:
    // Starts from the folder as it is now, all of it on the disk.
    explicit CrashModel(const std::filesystem::path& root);

    // Applies the next call; false, with problem set, when the call does not
    // fit what the model holds (so the recorder missed something).
    bool Apply(const RecordedCall& call, std::string& problem);

    // The states a power cut may leave after the calls applied so far.
    std::vector<CrashState> PossibleStates(const std::string& point) const;

    // What reached the disk for certain, and what the running program saw.
    CrashState DurableState(const std::string& point) const;
    CrashState CurrentState(const std::string& point) const;

    // The bytes of one file in a state.
    std::string Content(FileVersion file) const;
    // A state's files and folders (as "<folder>"), by path below the root.
    FolderContent ContentOf(const CrashState& state) const;
    // A recorded call as a short text with paths relative to the root.
    std::string Describe(const RecordedCall& call) const;

private:
    struct Change {
        bool resize = false;  // to offset bytes; otherwise bytes written at offset
        std::uint64_t offset = 0;
        std::string bytes;
    };
    struct Node {
        bool folder = false;
        std::vector<Change> changes;
        std::size_t flushedChanges = 0;
        std::map<std::string, int> entries;
        std::map<std::string, int> flushedEntries;
    };
    struct NameChange {
        int folder = -1;
        std::string name;
        int node = -1;  // -1: the name is removed
        bool flushed = false;
    };
    // The name changes of one call, which land together or not at all.
    struct NameStep {
        std::string call;
        std::vector<NameChange> changes;
    };
    struct Choice {
        std::vector<bool> steps;  // which pending steps landed
        bool allData = false;
    };

    int AddNode(bool folder);
    void Scan(int folder, const std::filesystem::path& path);
    std::string Relative(const std::string& path) const;
    // The node at a path, or -1; parent and name are set for any path below the root.
    int Find(const std::string& path, int* parent = nullptr, std::string* name = nullptr) const;
    int NodeOf(const RecordedCall& call) const;
    bool ApplyOpen(const RecordedCall& call, std::string& problem);
    bool ApplyRename(const RecordedCall& call, std::string& problem);
    bool ApplyRemoval(const RecordedCall& call, std::string& problem);
    bool ApplyData(const RecordedCall& call, std::string& problem);
    void Flush(int node);
    std::vector<std::size_t> PendingSteps() const;
    CrashState Build(const Choice& choice, const std::string& description) const;
    void Collect(const std::vector<std::map<std::string, int>>& entries, int folder,
                 const std::string& prefix, bool allData, CrashState& state) const;

    std::string root_;
    std::vector<Node> nodes_;
    std::vector<NameStep> steps_;
    std::map<int, int> descriptors_;
    std::string lastCall_;
};

}  // namespace pk2::test
