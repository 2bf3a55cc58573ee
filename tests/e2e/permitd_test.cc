// The front end against the stand-in service: first-run setup, logins,
// expired, forged and logged-out tokens, all through the built binary.

#include <arpa/inet.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "proto/license/license.grpc.pb.h"
#include "support/permitd_service.h"
#include "support/process_runner.h"

namespace e2e {
namespace {

const std::string kEmail = "admin@example.com";
const std::string kUser = "admin";
const std::string kPassword = "correct horse";

// {"AccessToken":"A","RefreshToken":"R"} as the program writes it.
std::string access_token_of(const std::string& cache) {
  const std::string lead = "{\"AccessToken\":\"";
  if (cache.rfind(lead, 0) != 0) return "";
  return cache.substr(lead.size(), cache.find('"', lead.size()) - lead.size());
}

void write_host_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

class AgainstPermitd : public ::testing::Test {
 protected:
  void start(std::vector<std::string> service_args = {}, std::vector<std::string> wrapper = {}) {
    service.reset();
    service = std::make_unique<PermitdService>(std::move(service_args), std::move(wrapper));
    ASSERT_TRUE(service->ok());
    box.write_file("config/license.conf", service->config());
  }

  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(box.error(), "");
  }

  void TearDown() override {
    service.reset();
    for (const std::string& p : temp_paths)
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((p + suffix).c_str());
  }

  // A path for a file of this test on the host, which permitd sees as it is
  // (its sandbox hides only /var/run and /etc/zel); removed when the test ends.
  std::string host_temp_path(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    temp_paths.push_back(::testing::TempDir() + "permitd_" + std::to_string(::getpid()) + "_" +
                         info->name() + "_" + name);
    return temp_paths.back();
  }

  void setup_admin() {
    RunResult r = service->setup_admin(box, {"user", "info"}, kEmail, kUser, kPassword);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_NE(r.out.find("\nUsername: admin\n"), std::string::npos) << r.out;
  }

  std::string cache() {
    auto f = box.read_file("/var/run/zelc.token");
    return f ? f->content : "";
  }

  RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    return box.run(o);
  }

  // Runs `args` on a terminal, expecting the interactive login first.
  RunResult run_with_login(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    o.terminal = true;
    auto s = box.start(o);
    if (!s) {
      RunResult failed;
      failed.setup_error = "could not start";
      return failed;
    }
    EXPECT_TRUE(s->expect("License Manager required user login to use\n"));
    EXPECT_TRUE(PermitdService::answer_login(*s, kUser, kPassword));
    return s->wait();
  }

  Sandbox box;
  std::unique_ptr<PermitdService> service;
  std::vector<std::string> temp_paths;
};

TEST_F(AgainstPermitd, SetupGuideLogsInAndLaterRunsNeedNoPrompt) {
  start();
  setup_admin();
  auto f = box.read_file("/var/run/zelc.token");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->mode, 0600u);
  EXPECT_NE(access_token_of(f->content), "");

  // The next invocation finds the setup done and the token fresh.
  RunResult r = run({"user", "info"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out.rfind(service->banner() + "ID: u-", 0), 0u) << r.out;
}

TEST_F(AgainstPermitd, ListsAPageOfThousandsOfRows) {
  // A page of 2,048 rows or more is received on a heap prepared for it
  // (src/rpc/huge_heap.h); every row arrives and is shown, in order.
  const std::string password = host_temp_path("password");
  write_host_file(password, kPassword + "\n");
  start({"--preload-licenses", "2500", "--max-page-size", "2500", "--admin-name", kUser,
         "--admin-email", kEmail, "--admin-password-file", password});
  RunResult r = run_with_login({"license", "list", "--pageSize", "2100"});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  const size_t head = r.out.find("Total: 2500 (page 1, size 2100)\nLicenseKey ");
  ASSERT_NE(head, std::string::npos) << r.out.substr(0, 2000);
  std::istringstream table(r.out.substr(head));
  std::string line;
  std::getline(table, line);  // the total
  std::getline(table, line);  // the column heads
  int rows = 0;
  while (std::getline(table, line)) {
    ++rows;
    EXPECT_NE(line.find(" bench "), std::string::npos) << "row " << rows << ": " << line;
  }
  EXPECT_EQ(rows, 2100);
}

TEST_F(AgainstPermitd, ExpiredTokenAsksForALoginAndTheCommandRuns) {
  // The service's clock is two minutes behind while the administrator logs
  // in, so the one-minute token is issued already expired for the real
  // clock; then the service's clock catches up.
  const std::string clock_file = host_temp_path("clock");
  write_host_file(clock_file, "-120\n");
  start({"--token-ttl", "60", "--test-clock-file", clock_file});
  setup_admin();
  const std::string before = cache();
  write_host_file(clock_file, "0\n");

  RunResult r = run_with_login({"license", "list"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("Total: 0 (page 1, size 10)\n"), std::string::npos) << r.out;
  EXPECT_NE(cache(), before);
  EXPECT_NE(access_token_of(cache()), "");
}

TEST_F(AgainstPermitd, ForgedTokenIsClearedAndTheNextRunAsksForALogin) {
  start();
  setup_admin();
  std::string token = access_token_of(cache());
  ASSERT_FALSE(token.empty());
  // Same claims, so the token still looks fresh here; the service rejects
  // the signature.
  token.back() = token.back() == 'A' ? 'B' : 'A';
  box.write_file("/var/run/zelc.token",
                 "{\"AccessToken\":\"" + token + "\",\"RefreshToken\":\"x\"}", 0600);

  RunResult r = run({"license", "list"});
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  const std::string lead =
      "command failed: failed to list licenses: token error [rpc error: code = Unauthenticated "
      "desc = code: 10007";
  EXPECT_NE(r.err.find(lead), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("], clearing the cached token\n"), std::string::npos) << r.err;
  EXPECT_EQ(cache(), R"({"AccessToken":"","RefreshToken":""})");

  RunResult again = run_with_login({"user", "info"});
  EXPECT_EQ(again.exit_code, 0) << again.describe();
}

TEST_F(AgainstPermitd, LogoutEndsTheTokenAtTheService) {
  start();
  setup_admin();
  const std::string pair = cache();

  RunResult r = run({"user", "logout"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, service->banner() + "Logout successful\n");
  EXPECT_EQ(cache(), R"({"AccessToken":"","RefreshToken":""})");

  // The old pair, put back, is refused: the service ended it.
  box.write_file("/var/run/zelc.token", pair, 0600);
  RunResult stale = run({"user", "info"});
  EXPECT_EQ(stale.exit_code, 1) << stale.describe();
  EXPECT_NE(stale.err.find("failed to get user info: token error ["), std::string::npos)
      << stale.err;

  // And `user login` needs no prompt.
  RunResult login = run({"user", "login", "--username", kUser, "--password", kPassword});
  EXPECT_EQ(login.exit_code, 0) << login.describe();
  EXPECT_EQ(login.out, service->banner());
  EXPECT_NE(access_token_of(cache()), "");
}

std::unique_ptr<license::LicenseManager::Stub> stub_for(const std::string& address) {
  return license::LicenseManager::NewStub(
      grpc::CreateChannel(address, grpc::InsecureChannelCredentials()));
}

// One CheckIsNeedGuide call, given `seconds` to succeed.
grpc::Status check_guide(license::LicenseManager::Stub& stub, int seconds = 5) {
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
  ctx.set_wait_for_ready(true);
  license::Guide::CheckResponse resp;
  return stub.CheckIsNeedGuide(&ctx, license::Empty(), &resp);
}

// The loopback port that process `pid` listens on, from its descriptors and
// the kernel's table of its network's TCP sockets; 0 while it listens on
// none.
int listening_port(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<std::string> sockets;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table(proc + "/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (state == "0A" && sockets.count(inode) != 0)
      return std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
  }
  return 0;
}

// A connection to 127.0.0.1:`port` that has sent `bytes`; -1 on failure.
int connect_and_send(int port, std::string_view bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

int port_of(const std::string& address) {
  return std::stoi(address.substr(address.rfind(':') + 1));
}

TEST_F(AgainstPermitd, SecondInstanceOnABusyPortIsRefused) {
  start();
  RunOptions o;
  o.program = permitd_path();
  o.args = {"--listen", service->address()};
  o.timeout = std::chrono::seconds(5);
  RunResult r = box.run(o);
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "permitd: cannot listen on " + service->address() + ": Address already in use\n");
  // The first one still serves.
  auto stub = stub_for(service->address());
  EXPECT_TRUE(check_guide(*stub).ok());
}

TEST_F(AgainstPermitd, ServesOnWhenItsOutputIsClosed) {
  // The log goes to a reader that leaves after the first line, as with
  // `permitd | head -n 1`.
  RunOptions o;
  o.program = "/bin/bash";
  o.args = {"-c", "exec \"$0\" --listen 127.0.0.1:0 > >(head -n 1)", permitd_path()};
  o.timeout = std::chrono::seconds(60);
  auto s = box.start(o);
  ASSERT_TRUE(s);
  const std::string lead = " listen=127.0.0.1:";
  ASSERT_TRUE(s->expect(lead));
  ASSERT_TRUE(s->expect("\n"));
  const std::string& out = s->out();
  const size_t at = out.find(lead) + lead.size();
  const std::string address = "127.0.0.1:" + out.substr(at, out.find(' ', at) - at);
  auto stub = stub_for(address);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(check_guide(*stub).ok()) << "call " << i;
  s->send_signal(SIGTERM);
  RunResult r = s->wait();
  EXPECT_EQ(r.signal, 0) << r.describe();
  EXPECT_EQ(r.exit_code, 0) << r.describe();
}

TEST_F(AgainstPermitd, ClosedStandardStreamsNeverReachTheCodeFile) {
  // The code file is the first file permitd keeps open: with standard output
  // closed it would take that number, and the log (the administrator made
  // at start, the address) would land among the codes.
  box.write_file("password", "correct horse\n");
  for (const char* closed : {">&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    box.remove("codes");
    RunOptions o;
    o.program = "/bin/sh";
    o.args = {"-c",
              std::string("exec \"$0\" --listen 127.0.0.1:0 --code-file codes --admin-name admin "
                          "--admin-email admin@example.com --admin-password-file password ") +
                  closed,
              permitd_path()};
    o.timeout = std::chrono::seconds(30);
    auto s = box.start(o);
    ASSERT_TRUE(s);
    int port = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((port = listening_port(s->pid())) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(port, 0) << "permitd did not listen";
    // It serves; then its log, had it gone astray, is in the file.
    auto stub = stub_for("127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(check_guide(*stub).ok());
    s->send_signal(SIGTERM);
    RunResult r = s->wait();
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    auto codes = box.read_file("codes");
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(codes->content, "");
  }
}

// Connections that only send the HTTP/2 preface, more than the descriptor
// limit allows, held until the service closes them itself; it serves
// again afterwards.
TEST_F(AgainstPermitd, ServesAgainAfterADescriptorBurst) {
  start({}, {"/usr/bin/prlimit", "--nofile=256:256", "--"});
  const int port = port_of(service->address());
  std::vector<int> held;
  for (int i = 0; i < 300; ++i) {
    int fd = connect_and_send(port, "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    if (fd >= 0) held.push_back(fd);
  }
  EXPECT_GE(held.size(), 250u) << "the kernel queues what is not accepted yet";

  // Each is closed by the service: turned away at once beyond the limit,
  // or after the opening's time ran out.
  size_t closed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (int fd : held) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    char c;
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 1 &&
        ::recv(fd, &c, 1, 0) <= 0)
      ++closed;
    ::close(fd);
  }
  EXPECT_EQ(closed, held.size());

  auto stub = stub_for(service->address());
  grpc::Status s = check_guide(*stub, 10);
  EXPECT_TRUE(s.ok()) << s.error_message();
}

// The number of threads of process `pid`, from /proc.
int thread_count(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST_F(AgainstPermitd, ThousandsOfConcurrentCallsUseAFewThreads) {
  start();
  const pid_t pid = service->session().pid();
  auto stub = stub_for(service->address());
  ASSERT_TRUE(check_guide(*stub).ok());

  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::atomic<int> samples{0};
  // Samples the threads every 2 ms while it keeps reading the service's log,
  // which would otherwise fill its pipe and hold every call up.
  Session& log = service->session();
  std::thread sampler([&] {
    while (!done) {
      most = std::max(most.load(), thread_count(pid));
      ++samples;
      log.collect_for(std::chrono::milliseconds(2));
    }
  });

  constexpr int kCalls = 10000;
  struct Call {
    grpc::ClientContext ctx;
    license::Guide::CheckResponse resp;
    grpc::Status status;
    std::unique_ptr<grpc::ClientAsyncResponseReader<license::Guide::CheckResponse>> reader;
  };
  grpc::CompletionQueue cq;
  std::vector<std::unique_ptr<Call>> calls;
  for (int i = 0; i < kCalls; ++i) {
    auto c = std::make_unique<Call>();
    c->ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
    c->reader = stub->AsyncCheckIsNeedGuide(&c->ctx, license::Empty(), &cq);
    c->reader->Finish(&c->resp, &c->status, c.get());
    calls.push_back(std::move(c));
  }
  int ok = 0, exhausted = 0;
  for (int i = 0; i < kCalls; ++i) {
    void* tag = nullptr;
    bool fine = false;
    ASSERT_TRUE(cq.Next(&tag, &fine));
    const grpc::Status& st = static_cast<Call*>(tag)->status;
    if (st.ok()) ++ok;
    if (st.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED) ++exhausted;
  }
  done = true;
  sampler.join();
  cq.Shutdown();

  EXPECT_EQ(ok + exhausted, kCalls) << "surplus calls wait or are refused, nothing else";
  EXPECT_GT(ok, 0);
  EXPECT_LE(most.load(), 200);
  EXPECT_GT(most.load(), 0);
  EXPECT_GT(samples.load(), 1) << "sampled while the calls ran";
  EXPECT_TRUE(check_guide(*stub).ok()) << "still answering";
}

// With --state, what the service acknowledged outlives a kill -9, and a
// token issued before the restart is still good after it.
TEST_F(AgainstPermitd, StateFileKeepsAccountsLicensesAndTokensOverAKill) {
  const std::string state = host_temp_path("state.db");
  const std::string password_file = host_temp_path("password");
  write_host_file(password_file, kPassword + "\nnot part of it\n");
  const std::vector<std::string> args = {
      "--state",       state,  "--admin-name",          kUser,
      "--admin-email", kEmail, "--admin-password-file", password_file};
  start(args);
  RunResult login = run({"user", "login", "--username", kUser, "--password", kPassword});
  ASSERT_EQ(login.exit_code, 0) << login.describe();
  RunResult created = run({"license", "create", "--app", "tarvo", "--type", "trial", "--periodUnit",
                           "day", "--periodLength", "7", "--deviceID", "dev-1"});
  ASSERT_EQ(created.exit_code, 0) << created.describe();

  struct stat st {};
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  service->session().send_signal(SIGKILL);
  EXPECT_EQ(service->session().wait().signal, SIGKILL);
  start(args);  // a new port: the configuration follows it

  RunResult info = run({"user", "info"});
  EXPECT_EQ(info.exit_code, 0) << info.describe();
  EXPECT_NE(info.out.find("\nUsername: admin\n"), std::string::npos) << info.out;
  RunResult listed = run({"license", "list"});
  EXPECT_EQ(listed.exit_code, 0) << listed.describe();
  EXPECT_NE(listed.out.find("Total: 1 (page 1, size 10)\n"), std::string::npos) << listed.out;
  EXPECT_EQ(service->session().out().find(" event=admin "), std::string::npos)
      << "the administrator came from the file this time";
}

}  // namespace
}  // namespace e2e
