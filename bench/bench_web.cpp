// Transfer figures of the embedded web server: a file (50 MB by default) downloaded with GET and
// uploaded with PUT over 127.0.0.1 while the engine runs its frames on the real clock, each shown
// beside nginx serving and accepting the same file in the same run and beside the limit that the
// server's design allows (a download sends one 65,536-byte piece per poll pass, an upload takes at
// most one 80,000-byte receive per pass, and the network step runs ServerIterNb passes a frame),
// with the frame times of the transfer against those of idle frames. MB is 1,000,000 bytes.
//   bench_web [--mb N] [--nginx PATH]
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/qv_project.h"
#include "data/qv_data.h"
#include "network/qv_net_http_request.h"
#include "network/qv_net_webdav.h"
#include "network/qv_network.h"
#include "headless.h"
#include "process.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The caller owns the returned socket. Its 120 s timeouts make a stalled recv or send fail, so a
// transfer ends with ok false and does not hang.
int Connect(unsigned short port) {
    int fd = qv_test::ConnectLocal(port);
    if (fd < 0) return -1;
    timeval timeout{120, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

// The header of a response, read byte by byte up to its empty line.
std::string ReadHeader(int fd) {
    std::string header;
    char c;
    // One byte at a time, so nothing past the empty line is taken and the caller's next recv
    // starts at the body's first byte. A closed connection, a timeout or 65,536 bytes also end the
    // loop, and the partial header is returned.
    while (header.size() < 65536 && recv(fd, &c, 1, 0) == 1) {
        header += c;
        if (header.size() >= 4 && header.compare(header.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    return header;
}

// The expected byte at position i of the file. i * 31 alone repeats every 256 bytes; adding i >>
// 13 moves the pattern by one every 8,192 bytes, so a piece put in the wrong place can show:
// Byte(256) is 0 like Byte(0), but Byte(8192) is 1. The whole repeats after 2,097,152 bytes.
char Byte(size_t i) { return char((i * 31 + (i >> 13)) & 255); }

// One download or upload of the file and how long it took; ok is false when the bytes or the
// answer were wrong.
struct transfer {
    bool ok = false;
    double seconds = 0;
};

transfer Download(unsigned short port, std::string const& path, size_t size) {
    transfer result;
    int fd = Connect(port);
    if (fd < 0) return result;
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    Clock::time_point start = Clock::now();
    if (!qv_test::SendAll(fd, request.data(), request.size())) return close(fd), result;
    std::string header = ReadHeader(fd);
    // An empty or short header compares unequal. The length is checked because the loop below
    // would not notice a longer body.
    bool ok = header.compare(0, 12, "HTTP/1.1 200") == 0 &&
              header.find("Content-Length: " + std::to_string(size) + "\r\n") != std::string::npos;
    std::vector<char> block(1 << 20);
    size_t got = 0;
    // Asks for no more than is still due, so a connection the server keeps open does not leave the
    // last recv waiting. After a wrong byte the rest is still read, but no longer compared.
    while (got < size) {
        ssize_t n = recv(fd, block.data(), std::min(block.size(), size - got), 0);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && ok; ++i) ok = block[size_t(i)] == Byte(got + size_t(i));
        got += size_t(n);
    }
    result.seconds = Seconds(Clock::now() - start);
    result.ok = ok && got == size;
    close(fd);
    return result;
}

transfer Upload(unsigned short port, std::string const& path, size_t size) {
    transfer result;
    int fd = Connect(port);
    if (fd < 0) return result;
    std::string request = "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(size) + "\r\n\r\n";
    std::vector<char> block(1 << 16);
    Clock::time_point start = Clock::now();
    bool ok = qv_test::SendAll(fd, request.data(), request.size());
    for (size_t sent = 0; ok && sent < size;) {
        size_t n = std::min(block.size(), size - sent);
        for (size_t i = 0; i < n; ++i) block[i] = Byte(sent + i);
        ok = qv_test::SendAll(fd, block.data(), n);
        sent += n;
    }
    // The clock stops only after the answer's header, not when the last block is handed to the
    // socket, whose buffer may still hold unsent bytes.
    std::string header = ok ? ReadHeader(fd) : std::string();
    result.seconds = Seconds(Clock::now() - start);
    // 201 is the answer for a newly created file, 204 for a success without content, as when a
    // file is replaced. After a failed send the header is empty and matches neither.
    result.ok = header.compare(0, 12, "HTTP/1.1 201") == 0 || header.compare(0, 12, "HTTP/1.1 204") == 0;
    close(fd);
    return result;
}

bool SameAsPattern(std::string const& path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    size_t at = 0;
    while (in) {
        // The last read can come up short and set the fail state, but gcount still tells how many
        // bytes came: 50,000,000 bytes are 47 full blocks and 716,928 more.
        in.read(block.data(), std::streamsize(block.size()));
        size_t n = size_t(in.gcount());
        for (size_t i = 0; i < n; ++i)
            if (block[i] != Byte(at + i)) return false;
        at += n;
    }
    return at == size;
}

void WritePattern(std::string const& path, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (size_t at = 0; at < size;) {
        size_t n = std::min(block.size(), size - at);
        for (size_t i = 0; i < n; ++i) block[i] = Byte(at + i);
        out.write(block.data(), std::streamsize(n));
        at += n;
    }
}

// The frames the engine ran: the time from one frame's start to the next one's, and the time the
// frame's own work took.
struct frames {
    std::vector<double> intervals;
    std::vector<double> work;

    static double Percentile(std::vector<double> values, double p) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        // Index p times the count, held to the last element so that p = 1 stays in range: 250
        // values at 0.99 give 247.5, hence index 247.
        return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    }
    double Rate() const {
        double total = 0;
        for (double interval : intervals) total += interval;
        return intervals.empty() ? 0 : double(intervals.size()) / total;
    }
};

// Runs the project's frames until `done` (checked between frames), or for `count` frames.
frames RunFrames(qv_project* project, std::atomic<bool> const* done, int count) {
    frames out;
    Clock::time_point last{};
    for (int ran = 0; done ? !done->load() : ran < count;) {
        Clock::time_point start = Clock::now();
        // A false Update is no frame: it is neither counted nor timed, and the loop asks again at
        // once. last keeps the start of the previous counted frame, so the wait becomes part of
        // the next interval.
        if (!project->Update()) continue;
        Clock::time_point end = Clock::now();
        // A default time point means no frame has run yet, so the first one gives work but no
        // interval: 600 frames leave 599 intervals.
        if (last != Clock::time_point{}) out.intervals.push_back(Seconds(start - last));
        out.work.push_back(Seconds(end - start));
        last = start;
        ++ran;
    }
    return out;
}

// Runs the transfer on a thread while the engine runs its frames.
template <class Work> frames During(qv_project* project, Work work) {
    std::atomic<bool> done{false};
    // The engine stays on the calling thread and only the client moves to another. done is set
    // after work returns, and the join lets the caller read what work wrote.
    std::thread client([&] {
        work();
        done = true;
    });
    frames out = RunFrames(project, &done, 0);
    client.join();
    return out;
}

// nginx on a free port of 127.0.0.1, serving `root` and accepting PUT into it, as a child of
// this program (stopped with it).
struct nginx {
    pid_t pid = -1;
    unsigned short port = 0;

    bool Start(std::string const& program, std::string const& folder, std::string const& root) {
        port = qv_test::FreePort();
        std::filesystem::create_directories(folder + "logs");
        std::string const conf = folder + "nginx.conf";
        // The unnamed stream closes at the end of this statement, so the file is written before
        // nginx reads it. With daemon and master_process off the forked child is the server
        // itself, so pid is the process to stop. client_max_body_size 0 lifts the limit on the
        // upload.
        std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                            << "error_log " << folder << "logs/error.log;\npid " << folder
                            << "nginx.pid;\nevents { worker_connections 64; }\nhttp {\n"
                            << "  access_log off;\n  client_body_temp_path " << folder << "body;\n"
                            << "  proxy_temp_path " << folder << "proxy;\n  fastcgi_temp_path "
                            << folder << "fastcgi;\n  uwsgi_temp_path " << folder << "uwsgi;\n"
                            << "  scgi_temp_path " << folder << "scgi;\n  sendfile on;\n"
                            << "  server {\n    listen 127.0.0.1:" << port << ";\n    root "
                            << root << ";\n    client_max_body_size 0;\n    dav_methods PUT;\n"
                            << "  }\n}\n";
        pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), "-p", folder.c_str(), "-c", conf.c_str(),
                  static_cast<char*>(nullptr));
            // _exit, unlike exit, skips the atexit handlers the child inherited: RemoveMade among
            // them would delete the bundle the parent is using.
            _exit(127);
        }
        // Up to 500 tries 10 ms apart, about 5 s, until the port accepts a connection. If the
        // program cannot be run, the child is gone and the tries run out.
        for (int i = 0; i < 500; ++i) {
            int fd = Connect(port);
            if (fd >= 0) return close(fd), true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~nginx() {
        // pid stays -1 when Start was not called or fork failed, and kill with -1 would signal
        // every process this user may signal.
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    double megabytes = 50;
    std::string nginxProgram = "/usr/sbin/nginx";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--nginx") == 0) nginxProgram = argv[i + 1];
    }
    size_t const size = size_t(megabytes * 1e6);

    std::string const root = qv_bench::MakeBundle("qv_bench_web_", {"projects", "www"});
    if (root.empty()) return 1;
    qv_project* project = qv_bench::OpenBundle(root);
    unsigned short const port = qv_test::FreePort();
    project->Network().StartWeb(qv_string(""), port, true);
    std::string const music = std::string((char const*)*qv::data.OSMusicDir());
    WritePattern(music + "source.bin", size);
    std::filesystem::create_directories(root + "nginx/www");
    WritePattern(root + "nginx/www/source.bin", size);

    int const passes = project->Network().ServerIterNb();
    double const fps = project->Clock().MaxFPS();
    // Bytes per pass, times passes per frame, times frames per second. With one pass and 60
    // frames/s, a download piece of 65,536 bytes gives 3.93 MB/s and an upload receive of 80,000
    // bytes gives 4.8 MB/s.
    double const downloadLimit = qv_net_http_request::kFilePiece * passes * fps / 1e6;
    double const uploadLimit = qv_net_http_request::kBufferSize * passes * fps / 1e6;

    frames idle = RunFrames(project, nullptr, 600);
    transfer engineDown, engineUp, nginxDown, nginxUp;
    frames down = During(project, [&] { engineDown = Download(port, "/My%20Music/source.bin", size); });
    frames up = During(project, [&] { engineUp = Upload(port, "/My%20Music/upload.bin", size); });
    // Read back after During has returned, so this disk work is in neither the upload time nor the
    // frame times.
    bool const engineStored = SameAsPattern(music + "upload.bin", size);
    // Started only after the engine's transfers, so nginx takes no processor time from them; its
    // own run while the engine's frames stand still.
    nginx other;
    bool const haveNginx = other.Start(nginxProgram, root + "nginx/", root + "nginx/www");
    if (haveNginx) {
        nginxDown = Download(other.port, "/source.bin", size);
        nginxUp = Upload(other.port, "/upload.bin", size);
    }
    bool const nginxStored = haveNginx && SameAsPattern(root + "nginx/www/upload.bin", size);

    auto rate = [&](transfer const& t) { return t.seconds > 0 ? double(size) / t.seconds / 1e6 : 0; };
    std::printf("transfer of %.0f MB over 127.0.0.1; the engine at MaxFPS %.0f with %d poll pass%s "
                "a frame (%.1f frames/s idle)\n\n",
                megabytes, fps, passes, passes == 1 ? "" : "es", idle.Rate());
    std::printf("%-10s %12s %12s %12s %14s %14s\n", "", "engine MB/s", "limit MB/s", "nginx MB/s",
                "engine/limit", "engine/nginx");
    auto row = [&](char const* name, transfer const& engine, transfer const& reference, double limit,
                   bool stored) {
        std::printf("%-10s %12.2f %12.2f %12.1f %13.1f%% %13.2f%%%s%s\n", name, rate(engine), limit,
                    rate(reference), 100 * rate(engine) / limit,
                    rate(reference) > 0 ? 100 * rate(engine) / rate(reference) : 0.0,
                    engine.ok && stored ? "" : "  (engine: WRONG BYTES OR ANSWER)",
                    !haveNginx ? "  (no nginx)" : reference.ok ? "" : "  (nginx: WRONG BYTES OR ANSWER)");
    };
    row("download", engineDown, nginxDown, downloadLimit, true);
    row("upload", engineUp, nginxUp, uploadLimit, engineStored && nginxStored);
    std::printf("\nframes           count   frames/s  interval p50  interval p99  p99/idle   work p99\n");
    auto line = [&](char const* name, frames const& f) {
        std::printf("%-14s %7zu %10.1f %11.2f ms %11.2f ms %8.2fx %8.3f ms\n", name, f.work.size(),
                    f.Rate(), 1e3 * frames::Percentile(f.intervals, 0.5),
                    1e3 * frames::Percentile(f.intervals, 0.99),
                    frames::Percentile(f.intervals, 0.99) / frames::Percentile(idle.intervals, 0.99),
                    1e3 * frames::Percentile(f.work, 0.99));
    };
    line("idle", idle);
    line("download", down);
    line("upload", up);

    qv::projects->DeleteAllElements();
    std::filesystem::remove_all(root);
    // Only the engine decides the exit status: a missing nginx or a wrong answer from it does not
    // fail the bench.
    return engineDown.ok && engineUp.ok && engineStored ? 0 : 1;
}
