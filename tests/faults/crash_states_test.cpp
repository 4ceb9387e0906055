// Every on-disk state a crash during a save may leave, each started on.
//
// A whole save of a small register is traced (shim/trace_io.cpp). Replaying
// the trace gives, at each point a crash may strike, the states the disk may
// hold under a conservative model:
//   - a file holds everything up to its last completed fsync or fdatasync;
//     of its later writes, truncations and allocations any subset may have
//     reached the disk, a write whole or in pieces cut at 512-byte sectors;
//   - a create, link, rename or unlink is durable only once the directory is
//     fsynced; before that each one may be found done or not done.
// Mode and owner changes and the early writeback (sync_file_range, asked for
// every few hundred bytes by the traced copy of the program) change no byte
// in this model; their order against the syncs is checked apart, and so is
// the new file's mode at each call. Each distinct state is written out as
// real files in a scratch directory and the real program is started on it.
// What that run saves is what it loaded, so its file tells whether the state
// read as the former list, the new one, or neither; and it must leave nothing
// but "clientes.txt".
#include "fault_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

constexpr std::size_t sector = 512;

struct event {
    std::string kind;
    std::vector<std::string> args;
    int fd() const { return std::stoi(args.at(0)); }
    long long number(std::size_t i) const { return std::stoll(args.at(i)); }
};

std::vector<event> read_trace(const std::string &path) {
    std::vector<event> events;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        event e;
        words >> e.kind;
        for (std::string w; words >> w;) {
            e.args.push_back(w);
        }
        events.push_back(e);
    }
    return events;
}

std::string from_hex(const std::string &hex) {
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

// A change to a file's bytes or size not yet known to be on the disk.
struct file_change {
    enum { write, set_size, grow } kind;
    long long offset = 0; // write: where; set_size, grow: the size
    std::string bytes;
};

void apply(std::string &content, const file_change &c) {
    switch (c.kind) {
    case file_change::write:
        if (content.size() < c.offset + c.bytes.size()) {
            content.resize(c.offset + c.bytes.size(), '\0');
        }
        content.replace(c.offset, c.bytes.size(), c.bytes);
        break;
    case file_change::set_size:
        content.resize(c.offset, '\0');
        break;
    case file_change::grow:
        content.resize(std::max<std::size_t>(content.size(), c.offset), '\0');
        break;
    }
}

struct file_object {
    std::string durable;
    std::string now;
    std::vector<file_change> pending; // writes already cut at sectors
};

// A change to the directory: `name` bound to `object` (a create or a link),
// `name` unbound, or a rename, which is atomic: `name` bound and `from`
// unbound together.
struct name_change {
    enum { bind, unbind, rename } kind;
    std::string name;
    std::string from;
    int object = -1;
};

using names = std::map<std::string, int>;

void apply(names &n, const name_change &c) {
    const auto unbind = [&n, &c](const std::string &name) {
        if (auto it = n.find(name); it != n.end() && it->second == c.object) {
            n.erase(it);
        }
    };
    switch (c.kind) {
    case name_change::bind:
        n[c.name] = c.object;
        break;
    case name_change::unbind:
        unbind(c.name);
        break;
    case name_change::rename:
        unbind(c.from);
        n[c.name] = c.object;
        break;
    }
}

// One on-disk state: each name with its bytes.
using disk_state = std::map<std::string, std::string>;

// The file system as the trace changes it, with what is durable kept apart.
class disk_model {
  public:
    explicit disk_model(const disk_state &start) {
        for (const auto &[name, bytes] : start) {
            files_.push_back({bytes, bytes, {}});
            now_[name] = durable_[name] = static_cast<int>(files_.size() - 1);
        }
    }

    void replay(const event &e) {
        if (e.kind == "open" || e.kind == "create" || e.kind == "tmpfile") {
            dir_fds_.erase(e.fd()); // the fd number was reused
        }
        if (e.kind == "open") {
            fds_[e.fd()] = now_.at(e.args.at(1));
        } else if (e.kind == "create" || e.kind == "tmpfile") {
            files_.push_back({});
            const int object = static_cast<int>(files_.size() - 1);
            fds_[e.fd()] = object;
            if (e.kind == "create") {
                change_names({name_change::bind, e.args.at(1), "", object});
            }
        } else if (e.kind == "link") {
            change_names({name_change::bind, e.args.at(1), "", fds_.at(e.fd())});
        } else if (e.kind == "rename") {
            change_names({name_change::rename, e.args.at(1), e.args.at(0), now_.at(e.args.at(0))});
        } else if (e.kind == "unlink") {
            change_names({name_change::unbind, e.args.at(0), "", now_.at(e.args.at(0))});
        } else if (e.kind == "write") {
            write(fds_.at(e.fd()), e.number(1), from_hex(e.args.size() > 2 ? e.args[2] : ""));
        } else if (e.kind == "truncate") {
            change_file(fds_.at(e.fd()), {file_change::set_size, e.number(1), ""});
        } else if (e.kind == "fallocate") {
            constexpr int keep_size = 1;
            if ((e.number(1) & keep_size) == 0) {
                change_file(fds_.at(e.fd()), {file_change::grow, e.number(2) + e.number(3), ""});
            }
        } else if (e.kind == "fsync" || e.kind == "fdatasync") {
            sync(e.fd());
        } else if (e.kind == "fchmod" || e.kind == "fchown" || e.kind == "writeback") {
            // Nothing the next run reads changes.
        } else if (e.kind == "opendir") {
            fds_.erase(e.fd());
            dir_fds_.insert(e.fd());
        } else if (e.kind == "close") {
            fds_.erase(e.fd());
            dir_fds_.erase(e.fd());
        } else {
            ADD_FAILURE() << "unknown trace line " << e.kind;
        }
    }

    // Every state a crash now may leave (distinct ones only).
    std::set<disk_state> crash_states() const {
        EXPECT_LE(pending_names_.size(), 12u);
        std::set<disk_state> states;
        for (unsigned mask = 0; mask < (1u << pending_names_.size()); ++mask) {
            names n = durable_;
            for (std::size_t i = 0; i < pending_names_.size(); ++i) {
                if (mask & (1u << i)) {
                    apply(n, pending_names_[i]);
                }
            }
            add_contents(n, n.begin(), {}, states);
        }
        return states;
    }

    int object_named(const std::string &name) const {
        const auto it = now_.find(name);
        return it == now_.end() ? -1 : it->second;
    }
    int object_of(int fd) const {
        const auto it = fds_.find(fd);
        return it == fds_.end() ? -1 : it->second;
    }

  private:
    void change_names(const name_change &c) {
        apply(now_, c);
        pending_names_.push_back(c);
    }

    void change_file(int object, const file_change &c) {
        apply(files_[object].now, c);
        files_[object].pending.push_back(c);
    }

    void write(int object, long long offset, const std::string &bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t at = offset + done;
            const std::size_t piece = std::min(bytes.size() - done, sector - at % sector);
            change_file(object, {file_change::write, static_cast<long long>(at),
                                 bytes.substr(done, piece)});
            done += piece;
        }
    }

    void sync(int fd) {
        if (dir_fds_.contains(fd)) {
            durable_ = now_;
            pending_names_.clear();
            return;
        }
        file_object &f = files_[fds_.at(fd)];
        f.durable = f.now;
        f.pending.clear();
    }

    // The contents each file of `n` may hold, from `it` on, crossed.
    void add_contents(const names &n, names::const_iterator it, disk_state partial,
                      std::set<disk_state> &states) const {
        if (it == n.end()) {
            states.insert(partial);
            return;
        }
        for (const std::string &bytes : contents(files_[it->second])) {
            partial[it->first] = bytes;
            add_contents(n, std::next(it), partial, states);
        }
    }

    static std::set<std::string> contents(const file_object &f) {
        EXPECT_LE(f.pending.size(), 14u) << "too many pending changes for a small register";
        std::set<std::string> all;
        for (unsigned mask = 0; mask < (1u << f.pending.size()); ++mask) {
            std::string bytes = f.durable;
            for (std::size_t i = 0; i < f.pending.size(); ++i) {
                if (mask & (1u << i)) {
                    apply(bytes, f.pending[i]);
                }
            }
            all.insert(bytes);
        }
        return all;
    }

    std::vector<file_object> files_;
    names now_;
    names durable_;
    std::vector<name_change> pending_names_;
    std::map<int, int> fds_;
    std::set<int> dir_fds_;
};

// The register before and after the traced session.
struct registers {
    std::string session;     // what is typed; input then ends, which saves
    std::string on_disk;     // the former file, out of name order
    std::string former_list; // what a load of it saves again
    std::string new_list;    // what the session saves
};

// Eight clients; the session adds a ninth (the file grows) or removes the
// client with code 1 (it shrinks, so the in-place path must cut it).
registers small_register(bool grows) {
    const std::vector<oracle::Record> clients = sample_clients(8, 7);
    std::vector<oracle::Record> after = clients;
    if (grows) {
        after.push_back({999, "Novo", "111.444.777-35", 1500, "01/01/2000"});
    } else {
        std::erase_if(after, [](const oracle::Record &c) { return c.codigo == 1; });
    }
    const BeforeAndAfter untouched = unsorted_and_saved(clients);
    return {grows ? "1999\nNovo\n111.444.777-35\n1500\n01/01/2000\n" : "31\n", untouched.former,
            untouched.saved, oracle::encode_all(oracle::insertion_order(after))};
}

// Where the register lies: in the directory the program runs in, or reached
// from there through a symbolic link "clientes.txt" -> "../dados/clientes.txt",
// so that the directory to sync is not the one the program runs in.
struct layout {
    ScratchDir root;
    bool through_link;
    explicit layout(bool link) : through_link(link) {
        if (through_link) {
            EXPECT_EQ(mkdir(root.file("trabalho").c_str(), 0700), 0);
            EXPECT_EQ(mkdir(root.file("dados").c_str(), 0700), 0);
            EXPECT_EQ(symlink("../dados/clientes.txt", root.file("trabalho/clientes.txt").c_str()),
                      0);
        }
    }
    std::string run_dir() const { return through_link ? root.file("trabalho") : root.path(); }
    std::string register_dir() const { return through_link ? root.file("dados") : root.path(); }
    // Nothing but the register (and the link to it) is left.
    bool clean() const {
        const std::vector<std::string> only = {"clientes.txt"};
        return list_dir(register_dir()) == only && list_dir(run_dir()) == only;
    }
};

// Runs the session once under the tracing shim, with its `settings` besides
// the log and directory, in the copy of the program whose early writeback
// comes every 256 bytes; the trace's events. Every regular file the save
// touches keeps its permission bits to the owner (the register is 0600) at
// each traced call: a new file readable by others, even for a moment, would
// hand them the data.
std::vector<event> trace_save(const registers &r, const std::vector<std::string> &settings,
                              bool through_link) {
    const layout place(through_link);
    ScratchDir logs;
    write_file(place.register_dir() + "/clientes.txt", r.on_disk, 0600);
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + TRACE_IO_SHIM,
                                    "TRACE_IO_DIR=" + place.register_dir(),
                                    "TRACE_IO_LOG=" + logs.file("trace"), "TRACE_IO_MAX_WRITE=160"};
    env.insert(env.end(), settings.begin(), settings.end());
    if (under_sanitizer()) {
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    Options options = with_environment(env);
    options.program = WRITEBACK_BIN;
    const PipedRun run = run_piped(place.run_dir(), r.session, options, 20s);
    EXPECT_EQ(run.exit, exited(0)) << run.output;
    EXPECT_TRUE(same_bytes(r.new_list, read_file(place.register_dir() + "/clientes.txt")));
    std::vector<event> changes;
    std::size_t modes = 0;
    for (const event &e : read_trace(logs.file("trace"))) {
        if (e.kind != "mode") {
            changes.push_back(e);
            continue;
        }
        ++modes;
        EXPECT_EQ(std::stoul(e.args.at(1), nullptr, 8) & 077, 0u)
            << "a file of the save open to others after event " << changes.size() << ": mode "
            << e.args.at(1);
    }
    EXPECT_GT(modes, 0u) << "no mode recorded";
    return changes;
}

struct check_result {
    Outcome outcome = Outcome::other;
    bool clean = false; // the run ended well and left only "clientes.txt"
};

// Starts the program on the state and lets it save what it loaded.
check_result start_on(const disk_state &state, const registers &r, bool through_link) {
    const layout place(through_link);
    for (const auto &[name, bytes] : state) {
        write_file(place.register_dir() + "/" + name, bytes);
    }
    const PipedRun run = run_piped(place.run_dir(), "", {}, 10s);
    check_result c;
    c.outcome = check_register(place.register_dir(), r.former_list, r.new_list);
    c.clean = run.exit == exited(0) && place.clean();
    return c;
}

// What a state that read as `o` is said to hold.
const char *name_of(Outcome o) {
    switch (o) {
    case Outcome::former:
        return "the former list";
    case Outcome::saved:
        return "the new list";
    case Outcome::other:
        break;
    }
    return "neither list";
}

std::string describe(const disk_state &state) {
    std::string text;
    for (const auto &[name, bytes] : state) {
        text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

// The states of every crash point, each point with the states it may leave.
struct exploration {
    std::vector<std::set<disk_state>> by_point; // point k: after k events
    std::size_t first_write = 0;                // the event that first writes the register itself
    std::size_t last_sync = 0;     // the last sync of the file "clientes.txt" ends up naming
    std::size_t last_dir_sync = 0; // the last sync of the directory
    std::size_t writes = 0;
    std::size_t writebacks = 0;
    // Of the file "clientes.txt" ends up naming: its first sync, and its
    // last mode or owner change (none: 0).
    std::size_t first_sync = 0;
    std::size_t last_attribute_change = 0;
};

exploration explore(const std::vector<event> &trace, const registers &r) {
    disk_model model({{"clientes.txt", r.on_disk}});
    const int former_object = model.object_named("clientes.txt");
    // Objects are numbered as the trace makes them: a first replay tells
    // which one "clientes.txt" names at the end.
    disk_model whole({{"clientes.txt", r.on_disk}});
    for (const event &e : trace) {
        whole.replay(e);
    }
    const int final_object = whole.object_named("clientes.txt");
    exploration x;
    x.first_write = trace.size();
    x.by_point.push_back(model.crash_states());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const event &e = trace[i];
        if (e.kind == "write") {
            ++x.writes;
            if (model.object_of(e.fd()) == former_object && x.first_write == trace.size()) {
                x.first_write = i;
            }
        }
        x.writebacks += e.kind == "writeback" ? 1 : 0;
        model.replay(e);
        if (e.kind == "fchmod" || e.kind == "fchown") {
            if (model.object_of(e.fd()) == final_object) {
                x.last_attribute_change = i;
            }
        }
        if ((e.kind == "fsync" || e.kind == "fdatasync") && x.first_sync == 0 &&
            model.object_of(e.fd()) == final_object) {
            x.first_sync = i;
        }
        if (e.kind == "fsync" || e.kind == "fdatasync") {
            if (model.object_of(e.fd()) == model.object_named("clientes.txt")) {
                x.last_sync = i;
            } else if (model.object_of(e.fd()) < 0) {
                x.last_dir_sync = i;
            }
        }
        x.by_point.push_back(model.crash_states());
    }
    return x;
}

struct tally {
    std::size_t states = 0;   // summed over the crash points
    std::size_t distinct = 0; // started on
    std::size_t former = 0, fresh = 0, neither = 0;
    std::size_t unclean = 0;    // distinct states whose next run left more or failed
    std::size_t violations = 0; // (point, state) pairs with an outcome not allowed there
    std::string first_violation;
};

// The count of distinct states that read as `o`.
std::size_t &count_of(tally &t, Outcome o) {
    switch (o) {
    case Outcome::former:
        return t.former;
    case Outcome::saved:
        return t.fresh;
    case Outcome::other:
        break;
    }
    return t.neither;
}

// Checks each distinct state once; `allowed` tells, for the crash point, which
// outcomes may be met there.
tally check_all(const exploration &x, const registers &r, bool through_link,
                const std::function<bool(std::size_t point, Outcome)> &allowed) {
    tally t;
    std::map<disk_state, check_result> seen;
    for (std::size_t point = 0; point < x.by_point.size(); ++point) {
        for (const disk_state &state : x.by_point[point]) {
            ++t.states;
            auto it = seen.find(state);
            if (it == seen.end()) {
                it = seen.emplace(state, start_on(state, r, through_link)).first;
                const check_result &c = it->second;
                ++count_of(t, c.outcome);
                t.unclean += c.clean ? 0 : 1;
            }
            if (!allowed(point, it->second.outcome) && t.violations++ == 0) {
                t.first_violation = "a crash after event " + std::to_string(point) + " may leave" +
                                    describe(state) + ", which reads as " +
                                    name_of(it->second.outcome);
            }
        }
    }
    t.distinct = seen.size();
    return t;
}

void report(const char *path, const exploration &x, const tally &t) {
    std::cout << "[ crash states ] " << path << ": " << x.by_point.size() << " crash points, "
              << x.writes << " writes, " << t.states << " states (" << t.distinct
              << " distinct, all started on): " << t.former << " former, " << t.fresh << " new, "
              << t.neither << " neither (mixed)\n";
}

struct traced_save {
    const char *name;
    bool in_place; // the directory refuses the new file
    bool grows;
    bool through_link = false; // the register lies in another directory
};

// The test list and failures show the parameter by its name.
void PrintTo(const traced_save &p, std::ostream *os) {
    *os << p.name;
}

class CrashStates : public ::testing::TestWithParam<traced_save> {};

// Rename path: the former or the new list in every state, and only the new
// one once the directory is synced after the rename (the save is then
// reported done). In-place path, which is never atomic: the former list up
// to its first write, the new one after its last sync; the mixed states in
// between are counted.
TEST_P(CrashStates, EveryStateReadsAsAllowedAndTheNextRunLeavesNoLeftover) {
    const traced_save &p = GetParam();
    const registers r = small_register(p.grows);
    const std::vector<std::string> settings =
        p.in_place ? std::vector<std::string>{"TRACE_IO_REFUSE_CREATE=1"}
                   : std::vector<std::string>{};
    const exploration x = explore(trace_save(r, settings, p.through_link), r);
    ASSERT_GE(x.writes, 4u) << "the save should span several writes";
    EXPECT_GE(x.writebacks, 1u) << "the early writeback never ran";
    if (!p.in_place) {
        // Set before the new file's first sync, its mode and owner are on the
        // disk with its bytes; set after, a crash may leave the register
        // with the new file's 0600 and the running user as owner.
        ASSERT_GT(x.first_sync, 0u) << "the new file was never synced";
        ASSERT_GT(x.last_attribute_change, 0u) << "the new file's mode and owner were never set";
        EXPECT_LT(x.last_attribute_change, x.first_sync)
            << "mode or owner set after the new file's sync";
    }
    std::function<bool(std::size_t, Outcome)> allowed;
    if (p.in_place) {
        ASSERT_LT(x.first_write, x.by_point.size()) << "the register itself was never written";
        ASSERT_GE(x.last_sync, x.first_write);
        // Point k: a crash after k events, the k-th being trace[k - 1].
        allowed = [&x](std::size_t point, Outcome o) {
            return point <= x.first_write ? o == Outcome::former
                   : point > x.last_sync  ? o == Outcome::saved
                                          : true;
        };
    } else {
        ASSERT_GT(x.last_dir_sync, 0u) << "the directory was never synced";
        allowed = [&x](std::size_t point, Outcome o) {
            return point > x.last_dir_sync ? o == Outcome::saved : o != Outcome::other;
        };
    }
    const tally t = check_all(x, r, p.through_link, allowed);
    report(p.name, x, t);
    EXPECT_EQ(t.violations, 0u) << t.first_violation;
    EXPECT_EQ(t.unclean, 0u);
    EXPECT_GT(t.former, 0u);
    EXPECT_GT(t.fresh, 0u);
}

INSTANTIATE_TEST_SUITE_P(RenameAndInPlace, CrashStates,
                         ::testing::Values(traced_save{"rename_growing", false, true},
                                           traced_save{"rename_shrinking", false, false},
                                           traced_save{"in_place_growing", true, true},
                                           traced_save{"in_place_shrinking", true, false},
                                           traced_save{"rename_through_link", false, true, true},
                                           traced_save{"in_place_through_link", true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A check that cannot fail is no check: with fsync made a no-op the rename
// may reach the disk before the new file's bytes, and the checker must find
// a state that reads as neither list.
TEST(CrashStateChecker, FindsTheStateABrokenProtocolLeaves) {
    const registers r = small_register(true);
    const exploration x = explore(trace_save(r, {"TRACE_IO_SKIP_FSYNC=1"}, false), r);
    const tally t =
        check_all(x, r, false, [](std::size_t, Outcome o) { return o != Outcome::other; });
    report("rename path without fsync", x, t);
    EXPECT_GT(t.violations, 0u) << "the checker missed the lost register";
    std::cout << "[ crash states ] found: " << t.first_violation << "\n";
}

} // namespace
