// The persistence model: replays recorded calls and lists the crash states.
#include "crash_model.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace pk2::test {
namespace {

constexpr long long ExchangeNames = 2;  // RENAME_EXCHANGE

// Splits at each tab and keeps empty fields, so "a", two tabs and "b" give three fields. The text
// after the last tab is added too, which means even an empty line yields one field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The access mode is a value under a mask, not a set of flags: O_RDONLY is commonly 0 and can't be
// tested as a bit.
bool Writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

}  // namespace

// Each record is a text line of seven tab-separated fields, followed at once by as many raw bytes
// as the seventh field says. A line with another field count stops the reading: problem is set and
// the calls read so far are returned. A number field that doesn't start with a number makes the
// std::sto functions throw.
std::vector<RecordedCall> ReadCallLog(const std::filesystem::path& log, std::string& problem) {
    std::ifstream in(log, std::ios::binary);
    std::vector<RecordedCall> calls;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() != 7) {
            problem = "a damaged record in the call log: " + line;
            return calls;
        }
        RecordedCall call{fields[0],
                          std::stoi(fields[1]),
                          std::stoi(fields[2]),
                          std::stoll(fields[3]),
                          fields[4],
                          fields[5],
                          {}};
        call.data.resize(std::stoull(fields[6]));
        // The data is read by length, not by line, since it may itself hold tabs and newlines. The
        // next record starts right after its last byte.
        in.read(call.data.data(), static_cast<std::streamsize>(call.data.size()));
        calls.push_back(std::move(call));
    }
    return calls;
}

// The description is left out, so states reached by different choices compare equal when their
// names, nodes and versions agree. Versions are compared, not bytes: two versions with the same
// content still give different keys.
std::string CrashState::Key() const {
    std::string key;
    for (const auto& [path, file] : files) {
        key += path + '\0' + std::to_string(file.node) + ':' + std::to_string(file.version) + '\n';
    }
    for (const std::string& folder : folders) key += folder + "/\n";
    return key;
}

// The root becomes node 0, which Find and Build rely on. Its path is made canonical because
// recorded paths are matched against it as plain text.
CrashModel::CrashModel(const std::filesystem::path& root)
    : root_(std::filesystem::canonical(root).string()) {
    Scan(AddNode(true), root_);
}

// The index returned is the node's lasting identity. Nodes are never erased, so descriptors, old
// name changes and flushed entries can still refer to a file after its name is gone. Adding a node
// may move the vector, so keep the index across this call, not a reference.
int CrashModel::AddNode(bool folder) {
    nodes_.push_back({});
    nodes_.back().folder = folder;
    return static_cast<int>(nodes_.size()) - 1;
}

void CrashModel::Scan(int folder, const std::filesystem::path& path) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        const int node = AddNode(entry.is_directory());
        if (entry.is_directory()) {
            Scan(node, entry.path());
        } else {
            // An existing file starts as a resize to 0 and one write of all its bytes, both
            // counted as flushed. A file created later has no changes, so its version 0 is empty.
            nodes_[node].changes.push_back({true, 0, {}});
            nodes_[node].changes.push_back({false, 0, ReadBytes(entry.path())});
            nodes_[node].flushedChanges = 2;
        }
        nodes_[folder].entries[entry.path().filename().string()] = node;
    }
    nodes_[folder].flushedEntries = nodes_[folder].entries;
}

// For texts only. The added slash keeps a sibling apart: with root /t/a, the path /t/ab is
// returned unchanged.
std::string CrashModel::Relative(const std::string& path) const {
    if (path == root_) return ".";
    return path.starts_with(root_ + "/") ? path.substr(root_.size() + 1) : path;
}

// Walks the live entries, not the flushed ones. When only the last part is missing, the result is
// -1 but parent and name are set, which is what creating a file or folder needs. When an earlier
// folder is missing, parent ends as -1 too.
int CrashModel::Find(const std::string& path, int* parent, std::string* name) const {
    if (path == root_) return 0;
    if (!path.starts_with(root_ + "/")) return -1;
    int node = 0;
    std::stringstream parts(path.substr(root_.size() + 1));
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (parent) *parent = node;
        if (name) *name = part;
        if (node < 0 || !nodes_[node].folder) return -1;
        const auto found = nodes_[node].entries.find(part);
        node = found == nodes_[node].entries.end() ? -1 : found->second;
    }
    return node;
}

// The descriptor goes first because it keeps pointing at the same node after a rename or removal,
// when the path may name another file or none. The path serves for descriptors the log never
// opened.
int CrashModel::NodeOf(const RecordedCall& call) const {
    const auto known = descriptors_.find(call.fd);
    return known != descriptors_.end() ? known->second : Find(call.path);
}

bool CrashModel::Apply(const RecordedCall& call, std::string& problem) {
    // Set before anything else, because the handlers use this text in their problem messages and
    // as the label of the name steps they record.
    lastCall_ = Describe(call);
    if (call.kind == "open") return ApplyOpen(call, problem);
    if (call.kind == "rename") return ApplyRename(call, problem);
    if (call.kind == "unlink" || call.kind == "rmdir" || call.kind == "mkdir") {
        return ApplyRemoval(call, problem);
    }
    if (call.kind == "close") {
        descriptors_.erase(call.fd);
    } else if (call.kind == "dup") {
        descriptors_[call.fd2] = NodeOf(call);
    } else if (call.kind == "sync") {
        Flush(NodeOf(call));
    } else if (call.kind == "syncall") {
        // Covers nodes without a name as well, since a removed file may still be open.
        for (int node = 0; node < static_cast<int>(nodes_.size()); ++node) Flush(node);
    } else if (call.kind != "writeback") {
        // A writeback changes nothing here, as it doesn't count as a flush. Unknown kinds also
        // reach ApplyData, which rejects them.
        return ApplyData(call, problem);
    }
    return true;
}

bool CrashModel::ApplyOpen(const RecordedCall& call, std::string& problem) {
    int parent = -1;
    std::string name;
    int node = Find(call.path, &parent, &name);
    // Only a missing file in a known folder adds a name step. Opening an existing file with
    // O_CREAT leaves the names alone.
    if (node < 0 && (call.number & O_CREAT) && parent >= 0) {
        node = AddNode(false);
        steps_.push_back({lastCall_, {{parent, name, node}}});
        nodes_[parent].entries[name] = node;
    } else if (node >= 0 && (call.number & O_TRUNC) && Writes(static_cast<int>(call.number))) {
        // The truncation is an ordinary unflushed change: until the next flush, a crash state may
        // still show the old content.
        nodes_[node].changes.push_back({true, 0, {}});
    }
    // An fd2 of 1 marks the open of a folder, and this must agree with the kind of node found.
    if (node < 0 || nodes_[node].folder != (call.fd2 == 1)) {
        problem = "the recorded " + lastCall_ + " does not fit the files the model holds";
        return false;
    }
    descriptors_[call.fd] = node;
    return true;
}

bool CrashModel::ApplyRename(const RecordedCall& call, std::string& problem) {
    int fromFolder = -1, toFolder = -1;
    std::string fromName, toName;
    const int node = Find(call.path, &fromFolder, &fromName);
    const int replaced = Find(call.path2, &toFolder, &toName);
    if (node < 0 || toFolder < 0) {
        problem = "the recorded " + lastCall_ + " does not fit the files the model holds";
        return false;
    }
    // The old name is removed first and the new one set second, so renaming a file to its own name
    // keeps it. The two changes are flushed per folder: after flushing only the target folder, the
    // durable state shows the file under both names; after only the source folder, under neither.
    NameStep step{lastCall_, {{fromFolder, fromName, -1}, {toFolder, toName, node}}};
    // In an exchange the old name gets the node that was at the target instead of being removed.
    if (call.number & ExchangeNames) step.changes[0].node = replaced;
    for (const NameChange& change : step.changes) {
        if (change.node < 0) {
            nodes_[change.folder].entries.erase(change.name);
        } else {
            nodes_[change.folder].entries[change.name] = change.node;
        }
    }
    steps_.push_back(std::move(step));
    return true;
}

// Handles mkdir as well as unlink and rmdir. A mkdir needs the name to be free, the other two need
// it to exist; the root itself fails, having no parent.
bool CrashModel::ApplyRemoval(const RecordedCall& call, std::string& problem) {
    int parent = -1;
    std::string name;
    const int node = Find(call.path, &parent, &name);
    const bool making = call.kind == "mkdir";
    if (parent < 0 || (node >= 0) == making) {
        problem = "the recorded " + lastCall_ + " does not fit the files the model holds";
        return false;
    }
    const int target = making ? AddNode(true) : -1;
    steps_.push_back({lastCall_, {{parent, name, target}}});
    if (making) {
        nodes_[parent].entries[name] = target;
    } else {
        nodes_[parent].entries.erase(name);
    }
    return true;
}

bool CrashModel::ApplyData(const RecordedCall& call, std::string& problem) {
    const bool byPath = call.kind == "truncatepath";
    const int node = byPath ? Find(call.path) : NodeOf(call);
    if (node < 0 || nodes_[node].folder ||
        (call.kind != "write" && call.kind != "truncate" && !byPath)) {
        problem = "the recorded " + lastCall_ + " does not fit the files the model holds";
        return false;
    }
    // The number is the write position for a write and the new length for both kinds of truncate.
    const auto offset = static_cast<std::uint64_t>(call.number);
    nodes_[node].changes.push_back({call.kind != "write", offset, call.data});
    return true;
}

// Flushing a file secures its data but not its name, and flushing a folder secures its names but
// not the data or entries of what it holds. A new file thus needs both flushes to survive with its
// content.
void CrashModel::Flush(int node) {
    if (node < 0) return;
    Node& flushed = nodes_[node];
    if (!flushed.folder) {
        flushed.flushedChanges = flushed.changes.size();
        return;
    }
    flushed.flushedEntries = flushed.entries;
    for (NameStep& step : steps_) {
        for (NameChange& change : step.changes) change.flushed |= change.folder == node;
    }
}

// Returns indexes into steps_ in call order. A step stays pending while any of its changes is
// unflushed. Choice::steps runs parallel to this list, so a choice fits only until the next call
// is applied.
std::vector<std::size_t> CrashModel::PendingSteps() const {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const auto& changes = steps_[i].changes;
        if (std::any_of(changes.begin(), changes.end(), [](auto& c) { return !c.flushed; })) {
            pending.push_back(i);
        }
    }
    return pending;
}

// Gives 4 + 4n states for n pending steps, not every subset: none, all, each step alone and all
// but each, with and without unflushed data. Three steps give 16 states. Some can be equal, for
// example when n is 0 or 1; Key tells them apart.
std::vector<CrashState> CrashModel::PossibleStates(const std::string& point) const {
    const std::vector<std::size_t> pending = PendingSteps();
    const std::size_t count = pending.size();
    const Choice none{std::vector<bool>(count, false), false};
    const Choice every{std::vector<bool>(count, true), true};
    std::vector<CrashState> states = {
        Build(none, point + ", only what was flushed"),
        Build(every, point + ", everything"),
        Build({every.steps, false}, point + ", every name change but no unflushed data"),
        Build({none.steps, true}, point + ", unflushed data but no name change"),
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string call = steps_[pending[i]].call;
        for (const bool allData : {false, true}) {
            const std::string data = allData ? " (unflushed data too)" : "";
            Choice one{none.steps, allData};
            one.steps[i] = true;
            states.push_back(Build(one, point + ", what was flushed and the " + call + data));
            Choice allBut{every.steps, allData};
            allBut.steps[i] = false;
            states.push_back(Build(allBut, point + ", everything but the " + call + data));
        }
    }
    return states;
}

CrashState CrashModel::DurableState(const std::string& point) const {
    return Build({std::vector<bool>(PendingSteps().size(), false), false}, point);
}

CrashState CrashModel::CurrentState(const std::string& point) const {
    return Build({std::vector<bool>(PendingSteps().size(), true), true}, point);
}

// Starts from the flushed entries and replays the chosen steps in call order. Changes carry node
// numbers, so a rename can land without the creation before it: if "create t" is left out and
// "rename t to f" chosen, f still gets the node.
CrashState CrashModel::Build(const Choice& choice, const std::string& description) const {
    std::vector<std::map<std::string, int>> entries;
    for (const Node& node : nodes_) entries.push_back(node.flushedEntries);
    const std::vector<std::size_t> pending = PendingSteps();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!choice.steps[i]) continue;
        for (const NameChange& change : steps_[pending[i]].changes) {
            // Already part of the flushed entries, and replaying it could undo later changes. Say
            // d1/a moves to d2/b, d2/b is removed and only d2 is flushed: the rename is still
            // pending for d1, but its d2 half would bring b back.
            if (change.flushed) continue;
            if (change.node < 0) {
                entries[change.folder].erase(change.name);
            } else {
                entries[change.folder][change.name] = change.node;
            }
        }
    }
    CrashState state{description, {}, {}};
    Collect(entries, 0, "", choice.allData, state);
    return state;
}

void CrashModel::Collect(const std::vector<std::map<std::string, int>>& entries, int folder,
                         const std::string& prefix, bool allData, CrashState& state) const {
    for (const auto& [name, node] : entries[folder]) {
        const std::string path = prefix + name;
        if (nodes_[node].folder) {
            state.folders.push_back(path);
            // A folder cannot hold itself; a moved folder could make a cycle.
            if (std::count(state.folders.begin(), state.folders.end(), path) == 1) {
                Collect(entries, node, path + "/", allData, state);
            }
        } else {
            const Node& file = nodes_[node];
            // Unflushed data is taken for all files or for none; no state stops between two
            // unflushed writes.
            state.files[path] = {node, allData ? file.changes.size() : file.flushedChanges};
        }
    }
}

// Replays the first version changes from an empty file. After "abc" at 0, a write of "Z" at 5
// gives 6 bytes with two zero bytes in the gap. A write inside the file overwrites in place and
// never shortens it.
std::string CrashModel::Content(FileVersion file) const {
    std::string bytes;
    const auto& changes = nodes_[file.node].changes;
    for (std::size_t i = 0; i < file.version; ++i) {
        const Change& change = changes[i];
        if (change.resize) {
            bytes.resize(change.offset);
            continue;
        }
        if (bytes.size() < change.offset + change.bytes.size()) {
            bytes.resize(change.offset + change.bytes.size());
        }
        std::copy(change.bytes.begin(), change.bytes.end(), bytes.begin() + change.offset);
    }
    return bytes;
}

FolderContent CrashModel::ContentOf(const CrashState& state) const {
    FolderContent content;
    for (const std::string& folder : state.folders) content[folder] = "<folder>";
    for (const auto& [path, file] : state.files) content[path] = Content(file);
    return content;
}

std::string CrashModel::Describe(const RecordedCall& call) const {
    std::string text = call.kind + " " + Relative(call.path);
    if (!call.path2.empty()) text += " to " + Relative(call.path2);
    if (call.kind == "write") {
        text += " (" + std::to_string(call.data.size()) + " bytes at " +
                std::to_string(call.number) + ")";
    }
    return text;
}

}  // namespace pk2::test
