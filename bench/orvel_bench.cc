// orvel-bench: our engine side by side with SQLite on the same passport data, the same disk
// and in the same run.
//
//   orvel-bench [--scale F] [--only NAME] [--batch N] [--rounds N] [--keep DIR]
//
// Sizes at scale 1: durable_add 2,000 passports committed one by one; bulk_load 1,000,000
// passports from an update file into an empty directory; lookup 100,000 fetches by series
// and number; prefix_scan and name_scan 10,000 starts of 50 rows each; full_scan every
// passport; durable_import 2,000 update lines (half new, half known) into the directory of
// the load, each line committed. The floor of a durable commit on this disk, 4 x (4 KiB
// pwrite + fdatasync), is measured in the same run, and so is the floor of one operation on
// a shared file (its reader slot locked, the header read, the slot unlocked), which every
// fetch and every step of a scan pays: the *_vs_floor rows set our rate against it.
//
// Every workload runs in a child process of its own, so that its peak memory and the bytes
// it wrote can be told, and the two engines take turns: ours, peer, ours, peer for the
// repeatable workloads (the best round of each counts). Figures on a shared machine are
// noisy; the ratios of alternating rounds are what to compare. The files live in a
// temporary directory on the disk of TMPDIR (not a memory file system: the flushes must be
// real), removed at the end.
// With --keep DIR the loaded directory of both engines stays in DIR, and a later run at the
// same scale reads it instead of loading again, so that the read workloads can be repeated
// quickly while tuning; durable_import, which changes the directory, does not run then.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bench/orvel_bench_data.h"
#include "bench/orvel_bench_engines.h"
#include "bench/orvel_bench_report.h"
#include "datafile/retained_pages.h"

namespace orvel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kSeed = 20061;
constexpr size_t kScanRows = 50;

struct Options {
  double scale = 1;
  std::string only;
  uint64_t batch = 0;  // lines per commit of the load; 0 for 20,000
  int rounds = 2;
  std::string keep;  // a directory that holds the loaded directory between runs
};

struct Sizes {
  uint64_t adds, directory, import_lines, lookups, scans;
  explicit Sizes(double scale)
      : adds(scaled(2000, scale, 20)),
        directory(scaled(1000000, scale, 1000)),
        import_lines(scaled(2000, scale, 20)),
        lookups(scaled(100000, scale, 100)),
        scans(scaled(10000, scale, 20)) {}
  static uint64_t scaled(double n, double scale, uint64_t least) {
    return std::max<uint64_t>(least, uint64_t(n * scale));
  }
};

struct Measured {
  Outcome outcome;
  double peak_mib = 0;
  double rate() const {
    return outcome.seconds > 0 ? double(outcome.operations) / outcome.seconds : 0;
  }
};

// Bytes this process has passed to write calls so far (Linux), 0 when the kernel does not
// tell.
uint64_t bytes_written_so_far() {
  std::ifstream io("/proc/self/io");
  std::string field;
  uint64_t value = 0;
  while (io >> field >> value) {
    if (field == "wchar:") return value;
  }
  return 0;
}

// Runs work in a child process; its outcome comes back through a pipe, its peak resident
// memory from the kernel's account of the child, and the bytes it wrote from its own.
Measured in_child(const std::function<Outcome()>& work) {
  Measured m;
  int fds[2];
  if (pipe(fds) != 0) {
    std::snprintf(m.outcome.error, sizeof m.outcome.error, "pipe failed");
    return m;
  }
  std::cout.flush();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const uint64_t written_before = bytes_written_so_far();
    Outcome out = work();
    out.bytes_written = bytes_written_so_far() - written_before;
    ssize_t written = write(fds[1], &out, sizeof out);
    _exit(written == ssize_t(sizeof out) ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], &m.outcome, sizeof m.outcome);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (got != ssize_t(sizeof m.outcome)) {
    m.outcome = Outcome{};
    std::snprintf(m.outcome.error, sizeof m.outcome.error, "the child process failed");
  }
  m.peak_mib = double(usage.ru_maxrss) / 1024;
  return m;
}

bool check(const Measured& m, const char* what) {
  if (m.outcome.error[0] == 0) return true;
  std::cerr << "orvel-bench: " << what << ": " << m.outcome.error << '\n';
  return false;
}

// The best of rounds alternating runs of each side.
std::pair<Measured, Measured> alternating(int rounds, const std::function<Outcome()>& ours,
                                          const std::function<Outcome()>& peer) {
  Measured best_ours, best_peer;
  for (int r = 0; r < rounds; ++r) {
    Measured o = in_child(ours);
    Measured p = in_child(peer);
    if (r == 0 || o.rate() > best_ours.rate()) best_ours = o;
    if (r == 0 || p.rate() > best_peer.rate()) best_peer = p;
    best_ours.peak_mib = std::max(best_ours.peak_mib, o.peak_mib);
    best_peer.peak_mib = std::max(best_peer.peak_mib, p.peak_mib);
  }
  return {best_ours, best_peer};
}

// Commits per second at the disk's floor: 4 x (4 KiB pwrite + fdatasync) per commit.
double floor_commits_per_second(const std::string& dir, int commits) {
  std::string file = dir + "/floor.bin";
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  std::vector<char> block(4096, 'x');
  bool ok = true;
  auto start = Clock::now();
  for (int c = 0; c < commits && ok; ++c) {
    for (int k = 0; k < 4 && ok; ++k) {
      ok = pwrite(fd, block.data(), block.size(), off_t(k) * 4096) == ssize_t(block.size()) &&
           fdatasync(fd) == 0;
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  fs::remove(file);
  return ok && seconds > 0 ? commits / seconds : 0;
}

// Operations per second at the floor of the sharing protocol: what every operation on a
// shared file costs before it touches a record, its reader slot locked, the header read and
// the slot unlocked again (the same three calls on the same kind of file).
double floor_operations_per_second(const std::string& dir, int operations) {
  std::string file = dir + "/floor-operation.bin";
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  std::vector<char> header(512, 'h');
  bool ok = pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size());
  struct flock slot {};
  slot.l_whence = SEEK_SET;
  slot.l_start = off_t(0x80000000LL) + 7;
  slot.l_len = 1;
  auto start = Clock::now();
  for (int i = 0; i < operations && ok; ++i) {
    slot.l_type = F_WRLCK;
    ok = fcntl(fd, F_OFD_SETLK, &slot) == 0 &&
         pread(fd, header.data(), header.size(), 0) == ssize_t(header.size());
    slot.l_type = F_UNLCK;
    ok = fcntl(fd, F_OFD_SETLK, &slot) == 0 && ok;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  fs::remove(file);
  return ok && seconds > 0 ? operations / seconds : 0;
}

void write_lines(const std::string& file, const PassportSource& source, uint64_t first,
                 uint64_t count) {
  std::ofstream out(file, std::ios::binary);
  for (uint64_t i = first; i < first + count; ++i) out << update_line(source.passport(i));
}

class Run {
 public:
  Run(const Options& options, std::string dir)
      : options_(options),
        sizes_(options.scale),
        dir_(std::move(dir)),
        source_(kSeed),
        ours_(our_engine(options.batch != 0 ? options.batch : 20000)),
        peer_(sqlite_engine(false)),
        wal_(sqlite_engine(true)),
        peer_with_our_memory_(sqlite_engine(false, kRetainedMiB)) {}

  int run() {
    const double floor = floor_commits_per_second(dir_, 50);
    std::cout << "floor: " << (floor > 0 ? 1000 / floor : 0) << " ms per commit (4 x 4 KiB "
              << "pwrite + fdatasync), " << floor << " commits/s\n";
    operation_floor_ = floor_operations_per_second(dir_, 200000);
    std::cout << "floor: " << (operation_floor_ > 0 ? 1e6 / operation_floor_ : 0)
              << " us per shared operation (lock, 512-byte header read, unlock), "
              << operation_floor_ << " operations/s\n";
    bool ok = true;
    if (wanted("durable_add")) ok = durable_add(floor) && ok;
    if (needs_directory()) ok = load() && ok;
    if (loaded_) {
      if (wanted("lookup")) ok = lookup() && ok;
      if (wanted("prefix_scan")) ok = scan("prefix_scan", true) && ok;
      if (wanted("name_scan")) ok = scan("name_scan", false) && ok;
      if (wanted("full_scan")) ok = full_scan() && ok;
      if (wanted("durable_import") && options_.keep.empty()) ok = durable_import(floor) && ok;
    }
    std::cout << '\n';
    print_table(std::cout, figures_);
    std::cout << '\n';
    char line[128];
    std::snprintf(line, sizeof line, "bench floor_commit ms=%.3f rate=%.1f unit=commits/s\n",
                  floor > 0 ? 1000 / floor : 0, floor);
    std::cout << line;
    std::snprintf(line, sizeof line, "bench floor_operation us=%.3f rate=%.0f unit=operations/s\n",
                  operation_floor_ > 0 ? 1e6 / operation_floor_ : 0, operation_floor_);
    std::cout << line;
    print_lines(std::cout, figures_);
    return ok ? 0 : 1;
  }

 private:
  bool wanted(const std::string& name) const {
    return options_.only.empty() || options_.only == name;
  }
  bool needs_directory() const {
    for (const char* name :
         {"bulk_load", "lookup", "prefix_scan", "name_scan", "full_scan", "durable_import"}) {
      if (wanted(name)) return true;
    }
    return false;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void add(Figure f) {
    std::cout << "  " << f.name << ": ours " << f.ours << ", peer " << f.peer << ' ' << f.unit
              << '\n';
    figures_.push_back(std::move(f));
  }
  void add_memory(const std::string& name, const Measured& ours, const Measured& peer) {
    add({name + "_peak_memory", ours.peak_mib, peer.peak_mib, "MiB", true, ""});
  }
  // What reached the file system (journals included): growing the class regions moves pages,
  // and every moved page below the old data end is written twice, once to the journal.
  void add_written(const std::string& name, const Measured& ours, const Measured& peer) {
    add({name + "_bytes_written", double(ours.outcome.bytes_written) / (1 << 20),
         double(peer.outcome.bytes_written) / (1 << 20), "MiB", true, ""});
  }
  void add_floor(const std::string& name, const Measured& ours, double floor) {
    add({name + "_vs_floor", ours.rate(), floor, "commits/s", false, "peer = disk floor"});
  }

  // Our rate against the most the sharing protocol allows, for a workload of `operations`
  // shared operations per unit: the peer's column is that ceiling.
  void add_operation_floor(const std::string& name, const Measured& ours, double operations,
                           const char* unit) {
    add({name + "_vs_floor", ours.rate(), operation_floor_ / operations, unit, false,
         "peer = protocol floor"});
  }

  bool durable_add(double floor) {
    std::vector<Passport> passports;
    for (uint64_t i = 0; i < sizes_.adds; ++i) passports.push_back(source_.passport(i));
    int round = 0;
    auto fresh = [&](const std::string& base) {
      std::string file = path(base + std::to_string(round++));
      fs::remove(file);
      return file;
    };
    auto [ours, peer] = alternating(
        options_.rounds,
        [&] { return ours_->durable_add(fresh("add.hvk"), passports); },
        [&] { return peer_->durable_add(fresh("add.db"), passports); });
    auto wal = in_child([&] { return wal_->durable_add(fresh("add-wal.db"), passports); });
    if (!check(ours, "durable_add ours") || !check(peer, "durable_add peer") ||
        !check(wal, "durable_add wal")) {
      return false;
    }
    add({"durable_add", ours.rate(), peer.rate(), "adds/s", false, "peer: rollback journal"});
    add({"durable_add_wal", ours.rate(), wal.rate(), "adds/s", false, "peer: WAL"});
    add_floor("durable_add", ours, floor);
    add_written("durable_add", ours, peer);
    add_memory("durable_add", ours, peer);
    return true;
  }

  bool load() {
    // What a kept directory was loaded with; an earlier run at this scale left both files.
    const std::string loaded_mark = path("loaded-" + std::to_string(sizes_.directory));
    if (!options_.keep.empty() && fs::exists(loaded_mark) && !wanted("bulk_load")) {
      loaded_ = true;
      return true;
    }
    fs::remove(loaded_mark);
    fs::remove(path("dir.hvk"));  // a kept directory loaded before is loaded again
    fs::remove(path("dir.db"));
    const std::string lines = path("bulk.txt");
    write_lines(lines, source_, 0, sizes_.directory);
    Measured ours = in_child([&] { return ours_->load(path("dir.hvk"), lines); });
    Measured peer = in_child([&] { return peer_->load(path("dir.db"), lines); });
    fs::remove(lines);
    if (!check(ours, "bulk_load ours") || !check(peer, "bulk_load peer")) return false;
    loaded_ = true;
    if (!options_.keep.empty()) std::ofstream(loaded_mark).put('\n');
    if (!wanted("bulk_load")) return true;
    add({"bulk_load", ours.rate(), peer.rate(), "rows/s", false, ""});
    add({"bulk_load_file_size", double(ours.outcome.file_bytes) / (1 << 20),
         double(peer.outcome.file_bytes) / (1 << 20), "MiB", true, ""});
    add_written("bulk_load", ours, peer);
    add_memory("bulk_load", ours, peer);
    return true;
  }

  // Passports of the directory in a scattered order.
  std::vector<uint64_t> sample(uint64_t count, uint64_t salt) const {
    std::vector<uint64_t> picks;
    uint64_t x = salt;
    for (uint64_t k = 0; k < count; ++k) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      picks.push_back((x >> 17) % sizes_.directory);
    }
    return picks;
  }

  bool lookup() {
    std::vector<SeriesAndNumber> probes;
    for (uint64_t i : sample(sizes_.lookups, 1)) {
      Passport p = source_.passport(i);
      probes.push_back({p.series, p.number});
    }
    auto [ours, peer] = alternating(
        options_.rounds, [&] { return ours_->lookup(path("dir.hvk"), probes); },
        [&] { return peer_->lookup(path("dir.db"), probes); });
    if (!check(ours, "lookup ours") || !check(peer, "lookup peer")) return false;
    add({"lookup", ours.rate(), peer.rate(), "lookups/s", false, "warm"});
    add_operation_floor("lookup", ours, 1, "lookups/s");
    add_memory("lookup", ours, peer);
    // Our engine keeps the images of the pages it reads, up to a budget, where SQLite's
    // default cache is 2 MB: the same again against SQLite given that much memory.
    auto [ours_again, big_cache] = alternating(
        options_.rounds, [&] { return ours_->lookup(path("dir.hvk"), probes); },
        [&] { return peer_with_our_memory_->lookup(path("dir.db"), probes); });
    if (!check(ours_again, "lookup ours") || !check(big_cache, "lookup peer, large cache")) {
      return false;
    }
    add({"lookup_vs_sqlite_cache", ours_again.rate(), big_cache.rate(), "lookups/s", false,
         "peer: cache_size " + std::to_string(kRetainedMiB) + " MiB"});
    add_memory("lookup_vs_sqlite_cache", ours_again, big_cache);
    return true;
  }

  bool scan(const std::string& name, bool by_number) {
    std::vector<std::string> prefixes;
    for (uint64_t i : sample(sizes_.scans, by_number ? 2 : 3)) {
      Passport p = source_.passport(i);
      prefixes.push_back(by_number ? p.number.substr(0, 4) : p.name.substr(0, 5));
    }
    auto run_ours = [&] {
      return by_number ? ours_->number_scan(path("dir.hvk"), prefixes, kScanRows)
                       : ours_->name_scan(path("dir.hvk"), prefixes, kScanRows);
    };
    auto run_peer = [&] {
      return by_number ? peer_->number_scan(path("dir.db"), prefixes, kScanRows)
                       : peer_->name_scan(path("dir.db"), prefixes, kScanRows);
    };
    auto [ours, peer] = alternating(options_.rounds, run_ours, run_peer);
    if (!check(ours, name.c_str()) || !check(peer, name.c_str())) return false;
    add({name, ours.rate(), peer.rate(), "scans/s", false, "50 rows each"});
    add_operation_floor(name, ours, kScanRows, "scans/s");
    return true;
  }

  bool full_scan() {
    auto [ours, peer] = alternating(
        options_.rounds, [&] { return ours_->full_scan(path("dir.hvk")); },
        [&] { return peer_->full_scan(path("dir.db")); });
    if (!check(ours, "full_scan ours") || !check(peer, "full_scan peer")) return false;
    add({"full_scan", ours.rate(), peer.rate(), "rows/s", false, "record-number order"});
    add_operation_floor("full_scan", ours, 1, "rows/s");
    add_memory("full_scan", ours, peer);
    return true;
  }

  bool durable_import(double floor) {
    // Half new passports, half known ones, interleaved.
    const std::string lines = path("update.txt");
    {
      std::ofstream out(lines, std::ios::binary);
      std::vector<uint64_t> known = sample(sizes_.import_lines / 2, 4);
      for (uint64_t k = 0; k < sizes_.import_lines; ++k) {
        uint64_t i = k % 2 == 0 ? sizes_.directory + k / 2 : known[k / 2];
        Passport p = source_.passport(i);
        if (k % 2 == 1) p.reason = "changed " + p.reason.substr(0, 20);
        out << update_line(p);
      }
    }
    fs::copy_file(path("dir.db"), path("dir-wal.db"), fs::copy_options::overwrite_existing);
    Measured ours = in_child([&] { return ours_->import_lines(path("dir.hvk"), lines); });
    Measured peer = in_child([&] { return peer_->import_lines(path("dir.db"), lines); });
    Measured wal = in_child([&] { return wal_->import_lines(path("dir-wal.db"), lines); });
    if (!check(ours, "durable_import ours") || !check(peer, "durable_import peer") ||
        !check(wal, "durable_import wal")) {
      return false;
    }
    add({"durable_import", ours.rate(), peer.rate(), "lines/s", false, "peer: rollback journal"});
    add({"durable_import_wal", ours.rate(), wal.rate(), "lines/s", false, "peer: WAL"});
    add_floor("durable_import", ours, floor);
    add_written("durable_import", ours, peer);
    add_memory("durable_import", ours, peer);
    return true;
  }

  const Options options_;
  const Sizes sizes_;
  const std::string dir_;
  const PassportSource source_;
  // SQLite's page cache as large as the images our engine keeps of a file.
  static constexpr size_t kRetainedMiB = datafile::RetainedPages::kDefaultBudget >> 20;

  std::unique_ptr<Engine> ours_, peer_, wal_, peer_with_our_memory_;
  std::vector<Figure> figures_;
  bool loaded_ = false;
  double operation_floor_ = 0;
};

const char* const kUsage =
    "usage: orvel-bench [--scale F] [--only NAME] [--batch N] [--rounds N] [--keep DIR]\n"
    "  NAME: durable_add bulk_load lookup prefix_scan name_scan full_scan durable_import\n";

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--scale" && has_value) {
      options->scale = std::atof(argv[++i]);
      if (!(options->scale > 0)) return false;
    } else if (arg == "--only" && has_value) {
      options->only = argv[++i];
    } else if (arg == "--batch" && has_value) {
      options->batch = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && has_value) {
      options->rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep" && has_value) {
      options->keep = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace orvel::bench

int main(int argc, char** argv) {
  using namespace orvel::bench;
  Options options;
  if (!parse(argc, argv, &options)) {
    std::cerr << kUsage;
    return 2;
  }
  if (!options.keep.empty()) {
    std::error_code ec;
    fs::create_directories(options.keep, ec);
    if (ec) {
      std::cerr << "orvel-bench: " << options.keep << ": " << ec.message() << '\n';
      return 1;
    }
    return Run(options, options.keep).run();
  }
  std::string pattern = (fs::temp_directory_path() / "orvel-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("orvel-bench: mkdtemp");
    return 1;
  }
  int rc = Run(options, pattern).run();
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return rc;
}
