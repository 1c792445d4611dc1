// The lean reference of the benchmarks: the work a check or a silent manager
// run must do, and nothing else, with plain OpenSSL. It starts `uname -m` once
// per request with posix_spawn, four at a time, as the client does (every
// request carries its output), while it sends the requests one after another
// over one kept-alive connection and verifies each reply's checksum and
// signature headers. Given a package key and two directories, it then fetches
// the package each reply names over the same connection, verifies its
// checksum and signature, writes and syncs it, and writes and syncs its copy.
//
//   lean_reference <base URL> <file of request paths> <reply key.pem>
//                  [<package key.pem> <download dir> <install dir>]
//
// Ends with 0 when every request and package passed, 1 otherwise.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// Runs `uname -m` and reads what it prints, as the client does for a request.
void startUname()
{
    // The close-on-exec flag matters because four threads start children at once. Without it,
    // another thread's child would inherit this write end, and the read below would see no end of
    // file until that child ended too.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not carry the close-on-exec flag, so it alone survives
    // into `uname`.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    char program[] = "uname", argument[] = "-m";
    char* arguments[] = {program, argument, nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end has to be closed before reading; while it is open the read loop
    // cannot reach end of file.
    close(pipeEnds[1]);
    char output[256];
    // Reads to the end of the pipe and drops the text, since only the cost of the start counts.
    // After a failed spawn the loop is skipped.
    while (error == 0 && read(pipeEnds[0], output, sizeof output) > 0) {
    }
    close(pipeEnds[0]);
    int status = 0;
    // The order of the tests matters: after a failed spawn there is no child to wait for. A status
    // other than 0 covers both a non-zero exit and a death by signal.
    if (error != 0 || waitpid(child, &status, 0) != child || status != 0)
        fail("uname -m");
}

// count starts of `uname -m`, four at a time.
void startUnames(int count)
{
    // Shared by the workers: each takes a number by incrementing it and stops at the first one
    // that is not below count. With count 10 the numbers 0 to 9 each start one `uname`, whichever
    // worker draws them; with 0 nothing is started.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker)
        workers.emplace_back([&] {
            // An exception that left a thread's function would end the whole process, so it
            // becomes a flag here and is thrown again after the joins. The worker that failed
            // stops; the others go on with the remaining numbers.
            try {
                while (next++ < count)
                    startUname();
            } catch (const std::exception&) {
                failed = true;
            }
        });
    for (auto& worker : workers)
        worker.join();
    if (failed)
        fail("uname -m");
}

// What Connection::get read for one request. If a header name comes twice, the later value
// replaces the earlier one.
struct Reply
{
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// One kept-alive HTTP/1.1 connection, TLS for an https base.
class Connection
{
public:
    explicit Connection(const std::string& base)
    {
        const bool https = base.rfind("https://", 0) == 0;
        const std::string hostPort = base.substr(https ? 8 : 7);
        host = hostPort.substr(0, hostPort.find(':'));
        bio = BIO_new_connect(hostPort.c_str());
        if (https) {
            context = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_default_verify_paths(context);
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
            // The 1 makes this the client's side of the handshake.
            BIO* tls = BIO_new_ssl(context, 1);
            SSL* ssl = nullptr;
            BIO_get_ssl(tls, &ssl);
            in_addr address{};
            X509_VERIFY_PARAM* parameters = SSL_get0_param(ssl);
            // A certificate lists addresses and names separately, so a dotted IPv4 host has to be
            // compared as an address and anything else as a host name. Together with
            // SSL_VERIFY_PEER a mismatch makes the handshake below fail.
            if (inet_pton(AF_INET, host.c_str(), &address) == 1)
                X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
            else
                X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
            bio = BIO_push(tls, bio);
        }
        // The buffer goes on top of the chain: it provides the line reads that line() needs, also
        // over TLS, and holds a request back until BIO_flush.
        bio = BIO_push(BIO_new(BIO_f_buffer()), bio);
        // Runs through the whole chain: it connects the socket and, for https, does the TLS
        // handshake too, so neither is left to the first request.
        if (BIO_do_handshake(bio) <= 0)
            fail("connect to " + base);
    }
    ~Connection()
    {
        // Frees the whole chain from its head, the TLS object included. The context stays null for
        // http, which SSL_CTX_free accepts.
        BIO_free_all(bio);
        SSL_CTX_free(context);
    }
    // A copy would free the same chain and context a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one request and reads its reply to the last body byte. That is what lets the
    // connection be used again: bytes left over would be taken for the next reply's status line.
    // HTTP/1.1 keeps the connection open by default, so no header asks for it.
    Reply get(const std::string& path)
    {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        if (BIO_write(bio, request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size())
            || BIO_flush(bio) != 1)
            fail("send " + path);
        Reply reply;
        const std::string statusLine = line();
        // In "HTTP/1.1 200 OK" the status is the three characters from index 9, so a line needs at
        // least 12 characters to hold one.
        if (statusLine.size() < 12)
            fail("status of " + path);
        reply.status = std::stoi(statusLine.substr(9, 3));
        for (std::string header = line(); !header.empty(); header = line()) {
            const auto colon = header.find(':');
            std::string name = header.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // For "Content-Length: 42" the colon is at 14 and the first character that is not a
            // blank at 16, which leaves "42".
            reply.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        }
        // The body's length comes from this header alone. If it is absent, the lookup yields an
        // empty text, std::stoul throws, and main reports the run as failed.
        reply.body.resize(std::stoul(reply.headers["content-length"]));
        // One read may deliver only part of the body, so it goes on where the last one stopped; an
        // end of the connection before the full length is a failure.
        for (size_t done = 0; done < reply.body.size();) {
            const int got = BIO_read(bio, &reply.body[done], static_cast<int>(reply.body.size() - done));
            if (got <= 0)
                fail("body of " + path);
            done += static_cast<size_t>(got);
        }
        return reply;
    }

private:
    // One header line without its CR LF.
    std::string line()
    {
        char buffer[16384];
        const int got = BIO_gets(bio, buffer, sizeof buffer);
        if (got <= 0)
            fail("reply line");
        std::string text(buffer, static_cast<size_t>(got));
        // The blank line after the headers thus comes back as an empty text, which ends the header
        // loop in get().
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    std::string host;
    // Stays null for an http base.
    SSL_CTX* context = nullptr;
    // Head of the chain: the buffer, then TLS for https, then the socket.
    BIO* bio = nullptr;
};

// Reads a public key in PEM form. The caller owns the result and frees it with EVP_PKEY_free; a
// missing file and an unreadable key fail alike.
EVP_PKEY* readKey(const std::string& file)
{
    FILE* stream = std::fopen(file.c_str(), "r");
    EVP_PKEY* key = stream ? PEM_read_PUBKEY(stream, nullptr, nullptr, nullptr) : nullptr;
    if (stream)
        std::fclose(stream);
    if (!key)
        fail("key " + file);
    return key;
}

// Turns each pair of digits into one byte: "0aff" becomes the two bytes 0x0A and 0xFF. A single
// digit left at the end is dropped.
std::string bytesFromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// Writes the digest in lower case, high half of each byte first: 0xA7 becomes "a7". verify()
// relies on the lower case when it compares.
std::string hexDigest(const std::string& data, const EVP_MD* digest)
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), value, &size, digest, nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int at = 0; at < size; ++at)
        hex += {digits[value[at] >> 4], digits[value[at] & 15]};
    return hex;
}

// Checks the checksum first and the signature after it, both over the same bytes, and throws at
// the first that does not match. The two digests are separate arguments because a package's
// checksum and its signature may use different ones.
void verify(const std::string& data, const std::string& checksumHex, const EVP_MD* checksumDigest,
            const std::string& signatureHex, EVP_PKEY* key, const EVP_MD* signatureDigest, const std::string& what)
{
    std::string checksum = checksumHex;
    for (char& c : checksum)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (checksum != hexDigest(data, checksumDigest))
        fail("checksum of " + what);
    const std::string signature = bytesFromHex(signatureHex);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool valid =
        EVP_DigestVerifyInit(context, nullptr, signatureDigest, nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size())
               == 1;
    // Freed before the result is looked at, because fail() leaves by an exception.
    EVP_MD_CTX_free(context);
    if (!valid)
        fail("signature of " + what);
}

// The text of the first element of that name after from, as the server writes it.
std::string element(const std::string& document, const std::string& name, size_t from = 0)
{
    const std::string open = "<" + name + ">";
    const size_t start = document.find(open, from);
    const size_t end = document.find("</" + name + ">", start);
    if (start == std::string::npos || end == std::string::npos)
        fail("element " + name);
    return document.substr(start + open.size(), end - start - open.size());
}

// Creates the file or replaces its content, and returns only after fsync has succeeded, so the
// time of the sync is part of the measured run. A write of fewer bytes than asked for counts as a
// failure.
void writeSynced(const std::string& path, const std::string& data)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || write(file, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || fsync(file) != 0
        || close(file) != 0)
        fail("write " + path);
}

// What run() keeps of a reply to fetch its package later. The checksum and signature are hex text,
// as verify() takes them.
struct Package
{
    std::string path;  // on the server
    std::string checksum, checksumType, signature;
};

void installPackage(Connection& connection, const Package& package, EVP_PKEY* key, const std::string& downloads,
                    const std::string& installs)
{
    const Reply reply = connection.get(package.path);
    if (reply.status != 200)
        fail("package " + package.path);
    // A checksum type that OpenSSL does not know by name gives null, and SHA-1 is used instead.
    const EVP_MD* checksumDigest = EVP_get_digestbyname(package.checksumType.c_str());
    verify(reply.body, package.checksum, checksumDigest ? checksumDigest : EVP_sha1(), package.signature, key,
           EVP_sha512(), package.path);
    // Keeps the slash: "/pool/a.bin" gives "/a.bin", so the name can be appended to a directory
    // directly.
    const std::string name = package.path.substr(package.path.rfind('/'));
    writeSynced(downloads + name, reply.body);
    writeSynced(installs + name, reply.body);
}

// Relies on main having checked that there are 3 or 6 arguments. Requests come first, then the
// wait for the `uname` starts, then the packages in the order of their replies.
int run(int argc, char** argv)
{
    const std::string base = argv[1];
    std::vector<std::string> paths;
    std::ifstream list(argv[2]);
    for (std::string path; std::getline(list, path);)
        paths.push_back(path);
    EVP_PKEY* replyKey = readKey(argv[3]);
    const bool installing = argc == 7;

    // Its destructor waits for the starts, also when a request fails.
    auto unames = std::async(std::launch::async, startUnames, static_cast<int>(paths.size()));
    Connection connection(base);
    std::vector<Package> packages;
    for (const std::string& path : paths) {
        const Reply reply = connection.get(path);
        if (reply.status != 200)
            fail("request " + path);
        // A reply without one of the two headers makes at() throw, so it fails the run like a
        // wrong signature does.
        verify(reply.body, reply.headers.at("vellora-checksum"), EVP_sha1(), reply.headers.at("vellora-signature"),
               replyKey, EVP_sha1(), path);
        if (installing) {
            // The searches for value and type start here, so that elements of the same names
            // earlier in the reply are not picked up. Without a checksum element the position is
            // npos and element() fails.
            const size_t checksum = reply.body.find("<checksum>");
            const std::string file = element(reply.body, "file");
            packages.push_back({file.substr(base.size()), element(reply.body, "value", checksum),
                                element(reply.body, "type", checksum), element(reply.body, "signature")});
        }
    }
    // Waits for the last start and throws again what startUnames threw, so a failed `uname` fails
    // the run before any package is fetched.
    unames.get();
    if (installing) {
        EVP_PKEY* packageKey = readKey(argv[4]);
        for (const Package& package : packages)
            installPackage(connection, package, packageKey, argv[5], argv[6]);
        EVP_PKEY_free(packageKey);
    }
    EVP_PKEY_free(replyKey);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr,
                     "usage: lean_reference <base URL> <request paths> <reply key.pem> "
                     "[<package key.pem> <download dir> <install dir>]\n");
        return 2;
    }
    // Failures arrive here as exceptions, from fail() as well as from the standard library's
    // number parsing and lookups, and end with 1.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lean_reference: %s\n", error.what());
        // Adds OpenSSL's own queued errors, which tell why a connection, key or signature was
        // refused.
        ERR_print_errors_fp(stderr);
        return 1;
    }
}
