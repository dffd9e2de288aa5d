// Load on quillet-gateway: starts it on a free port with a fresh database and times
//   1. CLIENTS clients, each REQUESTS credit queries on one kept-alive connection;
//   2. the same with a new connection per request;
//   3. one client handing 1,000 SMS to the sink over one connection (a list send);
// then, with --attacks, each attack beside the same measure on a quiet server: the time a
// normal client waits for its answer while slow connections are open, the gateway's memory
// under a header flood, the sink after a flood, SIGTERM with busy clients.
// Usage: bench-gateway [--gateway PATH] [--clients N] [--requests N] [--attacks 1]
// Plain POSIX sockets, so the client side costs as little as possible.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// `source` picks the client's own loopback address (127.0.0.1 + source), as if from another host.
int connectTo(int port, int source = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (source != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(source));
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return fd;
}

// One request and its answer; the status, 0 when the connection failed.
int exchange(int fd, const std::string& request, std::string& body) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return 0;
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t length = 0;
    while (headerEnd == std::string::npos || data.size() < headerEnd + 4 + length) {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return 0;
        data.append(buffer, static_cast<std::size_t>(got));
        if (headerEnd == std::string::npos &&
            (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string headers = data.substr(0, headerEnd);
            std::transform(headers.begin(), headers.end(), headers.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::size_t at = headers.find("content-length:");
            length =
                at == std::string::npos ? 0 : std::strtoul(headers.c_str() + at + 15, nullptr, 10);
        }
    }
    body = data.substr(headerEnd + 4, length);
    return std::atoi(data.c_str() + data.find(' ') + 1);
}

std::string get(const std::string& target, bool keepAlive) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

struct Result {
    double seconds = 0;
    std::vector<double> latenciesMs;
    int errors = 0;
};

// `clients` threads, each sending `requests` requests made by makeTarget(client, i).
template <typename MakeTarget>
Result load(int port, int clients, int requests, bool keepAlive, int expectedStatus,
            MakeTarget makeTarget) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            int fd = -1;
            std::string body;
            for (int i = 0; i < requests; ++i) {
                const auto begin = Clock::now();
                if (fd < 0)
                    fd = connectTo(port);
                if (fd < 0 ||
                    exchange(fd, get(makeTarget(c, i), keepAlive), body) != expectedStatus) {
                    ++errors;
                    if (fd >= 0)
                        close(fd);
                    fd = -1;
                    continue;
                }
                if (!keepAlive) {
                    close(fd);
                    fd = -1;
                }
                latencies[static_cast<std::size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            }
            if (fd >= 0)
                close(fd);
        });
    }
    for (auto& thread : threads)
        thread.join();
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& list : latencies)
        result.latenciesMs.insert(result.latenciesMs.end(), list.begin(), list.end());
    result.errors = errors;
    return result;
}

void report(const char* name, int total, Result result) {
    std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    const auto at = [&](double q) {
        return result.latenciesMs.empty() ? 0.0
                                          : result.latenciesMs[static_cast<std::size_t>(
                                                q * double(result.latenciesMs.size() - 1))];
    };
    std::printf("%-44s %6d richieste  %7.3f s  %8.0f rich/s  mediana %6.2f ms  p99 %6.2f ms  "
                "max %7.2f ms  errori %d\n",
                name, total, result.seconds, total / result.seconds, at(0.5), at(0.99),
                result.latenciesMs.empty() ? 0.0 : result.latenciesMs.back(), result.errors);
}

int run(const std::string& program, const std::vector<std::string>& args, int* stdoutFd) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (stdoutFd != nullptr) {
        if (pipe(pipeFds) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutFd != nullptr) {
        close(pipeFds[1]);
        *stdoutFd = pipeFds[0];
    }
    return rc == 0 ? pid : -1;
}

// Peak resident memory of a process, MB.
double peakMb(int pid) {
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (file == nullptr)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atof(line + 6);
    }
    std::fclose(file);
    return kb / 1024;
}

// Seconds until a normal client's credit query is answered on a new connection; -1 when it is
// not answered within `limit` seconds.
double normalClient(int port, double limit = 10) {
    const auto start = Clock::now();
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    timeval timeout{static_cast<time_t>(limit), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string body;
    const int status =
        exchange(fd, get("/cgi-bin/utenti/leggi.pl?utente=demo&pass=demo&datatime=1", false), body);
    close(fd);
    return status == 200 ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

std::string seconds(double value) {
    char text[32];
    if (value < 0)
        return "nessuna risposta";
    std::snprintf(text, sizeof(text), "%.3f s", value);
    return text;
}

// Connections that send a request head slowly (opened(): those the gateway kept open): the request
// line and then one header line every `everyMs` (never the blank line), from `sources` loopback
// addresses in turn.
class SlowClients {
public:
    SlowClients(int port, int count, int sources, int everyMs)
        : m_thread([this, port, count, sources, everyMs] {
            std::vector<int> fds;
            for (int i = 0; i < count && !m_stop; ++i) {
                const int fd = connectTo(port, 1 + i % sources);
                if (fd >= 0 && send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL) == 16)
                    fds.push_back(fd);
                else if (fd >= 0)
                    close(fd);
            }
            // What the gateway kept open: a closed socket reads as the end at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            int alive = 0;
            char byte = 0;
            for (int fd : fds)
                alive += recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN ? 1 : 0;
            m_open = alive;
            int line = 0;
            while (!m_stop) {
                for (int& fd : fds) {
                    const std::string header = "X-" + std::to_string(line) + ": a\r\n";
                    if (fd >= 0 &&
                        send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) {
                        close(fd);
                        fd = -1;
                    }
                }
                ++line;
                for (int waited = 0; waited < everyMs && !m_stop; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            for (int fd : fds) {
                if (fd >= 0)
                    close(fd);
            }
        }) {
        while (m_open < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SlowClients() {
        m_stop = true;
        m_thread.join();
    }
    int opened() const { return m_open; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{-1};
    std::thread m_thread;
};

// Sends header lines of `lineBytes` until `totalBytes` or until the gateway stops reading.
void headerFlood(int port, std::size_t totalBytes, std::size_t lineBytes) {
    const int fd = connectTo(port);
    if (fd < 0)
        return;
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string line = "X-Flood: " + std::string(lineBytes, 'a') + "\r\n";
    for (std::size_t sent = 0; sent < totalBytes; sent += line.size()) {
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) <= 0)
            break;
    }
    close(fd);
}

// `count` sendsms requests to the given receivers; how many were accepted.
int flood(int port, int count, const std::string& receivers, const std::string& text) {
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo(port);
        std::string body;
        if (exchange(fd,
                     get("/cgi-bin/sendsms?username=quillet&password=quillet&from=A&to=" +
                             receivers + "&text=" + text,
                         false),
                     body) == 202)
            ++accepted;
        close(fd);
    }
    return accepted;
}

struct Gateway {
    int pid = -1;
    int port = 0;
    int out = -1;
};

Gateway startGateway(const std::string& gateway, const std::string& db,
                     std::vector<std::string> more = {"--demo"}) {
    Gateway started;
    std::vector<std::string> args{"serve", "--db", db, "--port", "0"};
    args.insert(args.end(), more.begin(), more.end());
    started.pid = run(gateway, args, &started.out);
    std::string line;
    char c = 0;
    while (started.pid > 0 && read(started.out, &c, 1) == 1 && c != '\n')
        line += c;
    const std::size_t colon = line.rfind(':');
    started.port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    return started;
}

// Seconds from SIGTERM to the gateway's exit; -1 when it is still running after `limit`.
double stopTime(const Gateway& gateway, double limit = 20) {
    const auto start = Clock::now();
    kill(gateway.pid, SIGTERM);
    int status = 0;
    while (waitpid(gateway.pid, &status, WNOHANG) == 0) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > limit) {
            kill(gateway.pid, SIGKILL);
            waitpid(gateway.pid, &status, 0);
            close(gateway.out);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(gateway.out);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds until the gateway closes a connection after answering a bad request that asked
// for `Connection: close`.
double closeAfterError(int port) {
    const int fd = connectTo(port);
    const auto start = Clock::now();
    const std::string bad = "GET /" + std::string(40000, 'a') +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, bad.data(), bad.size(), MSG_NOSIGNAL);
    char buffer[4096];
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    while (recv(fd, buffer, sizeof(buffer), 0) > 0) {
    }
    close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void line(const char* what, const std::string& quiet, const std::string& attacked) {
    std::printf("%-60s quieto %-18s sotto attacco %s\n", what, quiet.c_str(), attacked.c_str());
}

void attacks(const std::string& gateway, const std::string& db) {
    Gateway server = startGateway(gateway, db);
    const int port = server.port;
    const std::string quiet = seconds(normalClient(port));
    {
        SlowClients slow(port, 64, 1, 60000);
        line("client normale, 64 richieste a metà (1 indirizzo)", quiet,
             seconds(normalClient(port)));
    }
    {
        SlowClients slow(port, 1000, 20, 3000);
        char what[96];
        std::snprintf(what, sizeof(what), "client normale, 1.000 lente da 20 indirizzi (%d aperte)",
                      slow.opened());
        line(what, quiet, seconds(normalClient(port)));
    }
    {
        SlowClients slow(port, 1000, 1, 3000);
        char what[96];
        std::snprintf(what, sizeof(what), "client normale, 1.000 lente da 1 indirizzo (%d aperte)",
                      slow.opened());
        line(what, quiet, seconds(normalClient(port)));
    }
    line("chiusura dopo un 414 con Connection: close", "-", seconds(closeAfterError(port)));

    char mb[32];
    std::snprintf(mb, sizeof(mb), "%.0f MB", peakMb(server.pid));
    const std::string quietMemory = mb;
    {
        std::vector<std::thread> floods;
        for (int i = 0; i < 4; ++i)
            floods.emplace_back([port] { headerFlood(port, 63u << 20, 1000); });
        for (auto& flood : floods)
            flood.join();
    }
    std::snprintf(mb, sizeof(mb), "%.0f MB", peakMb(server.pid));
    line("memoria (picco), 4 connessioni con 63 MB di intestazioni", quietMemory, mb);

    const auto listing = [port] {
        const auto start = Clock::now();
        // HTTP/1.0, read to the end: the listing comes without chunks.
        const int fd = connectTo(port);
        // The operator's login of --demo, quillet:quillet.
        const std::string request =
            "GET /sink.txt HTTP/1.0\r\nAuthorization: Basic cXVpbGxldDpxdWlsbGV0\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string data;
        char buffer[65536];
        for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
            data.append(buffer, static_cast<std::size_t>(got));
        close(fd);
        const int status = data.size() > 12 ? std::atoi(data.c_str() + 9) : 0;
        const std::size_t headEnd = data.find("\r\n\r\n");
        const std::string body = headEnd == std::string::npos ? "" : data.substr(headEnd + 4);
        char text[96];
        std::snprintf(
            text, sizeof(text), "%s, %.1f MB, %zu righe",
            status == 200
                ? seconds(std::chrono::duration<double>(Clock::now() - start).count()).c_str()
                : "errore",
            double(body.size()) / (1 << 20),
            static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')));
        return std::string(text);
    };
    const std::string quietListing = listing();
    // Requests as large as a request line of 8 KB allows: many receivers, a long text.
    std::string manyReceivers;
    for (int i = 0; manyReceivers.size() < 5000; ++i)
        manyReceivers += (i == 0 ? "" : "%20") + std::to_string(100 + i);
    const int huge = flood(port, 25, manyReceivers, std::string(2900, 'x'));
    // The most one request may store: 100 receivers, a text of 3 parts (--max-parts); more than
    // the sink keeps.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += (i == 0 ? "" : "%20") + std::to_string(100 + i);
    const int largest = flood(port, 150, hundred, std::string(459, 'x'));
    const double before = peakMb(server.pid);
    const std::string flooded = listing();
    std::snprintf(mb, sizeof(mb), " (+%.0f MB)", peakMb(server.pid) - before);
    char what[128];
    std::snprintf(what, sizeof(what),
                  "/sink.txt dopo 25 richieste enormi (%d accettate) e 150 da 100 SMS (%d)", huge,
                  largest);
    line(what, quietListing, flooded + mb);
    std::snprintf(mb, sizeof(mb), "%.0f MB", double(std::filesystem::file_size(db)) / (1 << 20));
    line("database dopo le richieste", "-", mb);

    double stopped = 0;
    {
        SlowClients slow(port, 64, 1, 1000);
        stopped = stopTime(server);
    }
    Gateway idle = startGateway(gateway, db);
    line("SIGTERM con 64 connessioni lente", seconds(stopTime(idle)), seconds(stopped));
}

// A Kannel that takes each request and never answers: every SMS forwarded to it waits for the
// gateway's whole deadline. Meanwhile the status requests of other clients are timed beside the
// same requests with no forward waiting.
void silentKannel(const std::string& gateway, const std::string& folder) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    bind(listener, reinterpret_cast<sockaddr*>(&address), size);
    listen(listener, 256);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> held;
    std::thread acceptor([&] {
        for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0;)
            held.push_back(fd);
    });
    constexpr int forwards = 64;
    const std::string db = folder + "/forward.db";
    const int creator =
        run(gateway, {"account", "create", "--db", db, "lento", "p", std::to_string(forwards)},
            nullptr);
    int status = 0;
    waitpid(creator, &status, 0);
    Gateway server =
        startGateway(gateway, db,
                     {"--forward", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                                       "/cgi-bin/sendsms?username=op&password=op"});
    const int port = server.port;
    const std::string count = std::to_string(forwards);
    std::string body;
    const int charger = connectTo(port);
    exchange(charger,
             get("/cgi-bin/utenti/verifica2.cgi?utente=lento&pass=p&numero=" + count +
                     "&numerodet=" + count,
                 false),
             body);
    close(charger);
    const auto statuses = [port] {
        return load(port, 8, 250, true, 200, [](int c, int i) {
            return "/cgi-bin/sendsms-status?username=lento&password=p&quillet-id=s" +
                   std::to_string(c) + "." + std::to_string(i);
        });
    };
    report("stato, 8 client, nessun inoltro in attesa", 2000, statuses());
    std::vector<std::thread> senders;
    for (int i = 0; i < forwards; ++i) {
        senders.emplace_back([port, i] {
            const int fd = connectTo(port);
            std::string answer;
            exchange(fd,
                     get("/cgi-bin/sendsms?username=lento&password=p&text=x&to=" +
                             std::to_string(3331000000 + i),
                         false),
                     answer);
            close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    report("stato, 8 client, 64 inoltri a un Kannel muto", 2000, statuses());
    for (auto& sender : senders)
        sender.join();
    stopTime(server);
    shutdown(listener, SHUT_RDWR);
    acceptor.join();
    close(listener);
    for (const int fd : held)
        close(fd);
}

} // namespace

int main(int argc, char** argv) {
    std::string gateway =
        (std::filesystem::path(argv[0]).parent_path() / "quillet-gateway").string();
    int clients = 8;
    int requests = 250;
    bool withAttacks = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--gateway")
            gateway = argv[i + 1];
        else if (option == "--clients")
            clients = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--requests")
            requests = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--attacks")
            withAttacks = std::atoi(argv[i + 1]) != 0;
    }
    char folder[] = "/tmp/bench-gateway.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string db = std::string(folder) + "/gateway.db";

    int status = 0;
    const int creator =
        run(gateway, {"account", "create", "--db", db, "demo", "demo", "100"}, nullptr);
    if (creator < 0 || waitpid(creator, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench-gateway: impossibile creare l'account con %s\n",
                     gateway.c_str());
        return 1;
    }
    int out = -1;
    const int server = run(gateway, {"serve", "--db", db, "--port", "0", "--demo"}, &out);
    std::string line;
    char c = 0;
    while (server > 0 && read(out, &c, 1) == 1 && c != '\n')
        line += c;
    const std::size_t colon = line.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    if (port <= 0) {
        std::fprintf(stderr, "bench-gateway: il gateway non è partito\n");
        return 1;
    }
    std::printf("quillet-gateway su 127.0.0.1:%d, %u processori\n", port,
                std::thread::hardware_concurrency());

    const auto credit = [](int, int) {
        return std::string("/cgi-bin/utenti/leggi.pl?utente=demo&pass=demo&datatime=1");
    };
    const int total = clients * requests;
    char name[64];
    std::snprintf(name, sizeof(name), "credito, %d client, keep-alive", clients);
    report(name, total, load(port, clients, requests, true, 200, credit));
    std::snprintf(name, sizeof(name), "credito, %d client, connessione nuova", clients);
    report(name, total, load(port, clients, requests, false, 200, credit));
    report("1.000 SMS al ricevitore, 1 client, keep-alive", 1000,
           load(port, 1, 1000, true, 202, [](int, int i) {
               return "/cgi-bin/sendsms?username=quillet&password=quillet&from=Bench&to=%2B39333" +
                      std::to_string(1000000 + i) + "&text=Messaggio%20di%20prova%20" +
                      std::to_string(i);
           }));

    kill(server, SIGTERM);
    waitpid(server, &status, 0);
    close(out);
    if (withAttacks) {
        attacks(gateway, db);
        silentKannel(gateway, folder);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
