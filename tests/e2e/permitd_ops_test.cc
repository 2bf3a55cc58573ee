// permitd as an operator runs it: health and reflection for probes and
// generic tools, readiness for the service manager, SIGHUP, the listen
// address, the log lines, a log nobody reads, and backups of the state.

#include <fcntl.h>
#include <google/protobuf/descriptor.pb.h>
#include <grpcpp/grpcpp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "grpc/health/v1/health.grpc.pb.h"
#include "grpc/reflection/v1alpha/reflection.grpc.pb.h"
#include "proto/license/license.grpc.pb.h"
#include "support/permitd_service.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

using license::LicenseManager;
namespace health = grpc::health::v1;
namespace reflection = grpc::reflection::v1alpha;

// admin_args gives the service this name and password, and login signs in with them, so both sides
// must use the same constants. The log test also searches the output for the password.
const std::string kAdmin = "admin";
const std::string kPassword = "correct horse";

// A gRPC call with no deadline may wait forever. With one, a hung service becomes a failed status
// that the test can report. The deadline is a point in time, so it starts to run here and not when
// the call is made.
void set_deadline(grpc::ClientContext& ctx, int seconds = 10) {
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
}

std::shared_ptr<grpc::Channel> channel_to(const std::string& address) {
  return grpc::CreateChannel(address, grpc::InsecureChannelCredentials());
}

// Needs no token and no administrator, so the tests use it to ask whether the service still
// answers. The status alone counts; the response is dropped.
grpc::Status check_guide(LicenseManager::Stub& stub, int seconds = 10) {
  grpc::ClientContext ctx;
  set_deadline(ctx, seconds);
  license::Guide::CheckResponse resp;
  return stub.CheckIsNeedGuide(&ctx, license::Empty(), &resp);
}

grpc::Status send_code(LicenseManager::Stub& stub, const std::string& email) {
  grpc::ClientContext ctx;
  set_deadline(ctx);
  license::Common::Email::SendRequest req;
  req.set_email(email);
  license::Common::Email::SendResponse resp;
  return stub.EmailSendCode(&ctx, req, &resp);
}

// A refused login is recorded as a failure without ending the test, and the token comes back
// empty. The service must have the administrator from admin_args, or a state that already holds
// it.
std::string login(LicenseManager::Stub& stub) {
  grpc::ClientContext ctx;
  set_deadline(ctx);
  license::User::LoginRequest req;
  req.set_username(kAdmin);
  req.set_password(kPassword);
  license::User::LoginResponse resp;
  grpc::Status s = stub.UserLogin(&ctx, req, &resp);
  EXPECT_TRUE(s.ok()) << s.error_message();
  return resp.access_token();
}

// Each call sends the same request, device id included, and the backup test counts every OK as one
// more license.
grpc::Status create_license(LicenseManager::Stub& stub, const std::string& token) {
  grpc::ClientContext ctx;
  set_deadline(ctx);
  ctx.AddMetadata("authorization", token);
  license::License::CreateRequest req;
  req.set_application("tarvo");
  req.set_license_type("trial");
  req.set_period_unit("day");
  req.set_period_length(7);
  req.set_device_id("dev");
  req.mutable_tarvo()->set_tarvo_max_service_nodes(10);
  req.mutable_tarvo()->set_tarvo_max_clients(100);
  license::Empty resp;
  return stub.CreateLicense(&ctx, req, &resp);
}

// Asks for the first ten rows. To count all licenses read resp.total(), since the items stop at
// the page size.
grpc::Status list_licenses(LicenseManager::Stub& stub, const std::string& token,
                           license::License::ListFilterResponse& resp) {
  grpc::ClientContext ctx;
  set_deadline(ctx);
  ctx.AddMetadata("authorization", token);
  license::License::ListFilterRequest req;
  req.set_page(1);
  req.set_page_size(10);
  return stub.GetLicenseList(&ctx, req, &resp);
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// callers compare the content with what they expect.
std::string file_content(const std::string& path) {
  std::ostringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

// Reads `fd` until `text` has arrived (and the rest of its line), for at
// most ten seconds.
std::string read_through(int fd, const std::string& text) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // The search covers everything read so far, because a read may end in the middle of `text` or
    // of its line.
    const size_t at = got.find(text);
    if (at != std::string::npos && got.find('\n', at) != std::string::npos) return got;
    // Running out of time is not reported as a failure: the caller gets what has arrived and must
    // check it.
    if (std::chrono::steady_clock::now() >= deadline) return got;
    pollfd p{fd, POLLIN, 0};
    // The short poll brings the loop back to the deadline check at least every 100 ms or so while
    // nothing arrives.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero bytes or an error, as a non-blocking FIFO gives with no writer or no data, does not end
    // the loop; it tries again until the deadline.
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
}

// The address in the start line's "listen=" field.
std::string listen_field(const std::string& log) {
  std::smatch m;
  return std::regex_search(log, m, std::regex(" event=start [^\n]* listen=(\\S+)")) ? m[1].str()
                                                                                    : "";
}

// Each test gets its own directory and sandbox, so files such as "codes" or "state.db" never meet
// those of another test. A skip or a fatal failure in SetUp keeps the test body from running.
class PermitdOps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = sandbox_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_FALSE(tmp.path().empty());
    ASSERT_EQ(box.error(), "");
  }
  std::string path(const std::string& name) const { return tmp.path() + "/" + name; }

  // The options that make the administrator at start.
  std::vector<std::string> admin_args() {
    // The stream is a temporary, closed at the end of this statement, so the password is in the
    // file before anyone gets the arguments that name it.
    std::ofstream(path("admin.pw")) << kPassword << "\n";
    return {"--admin-name",          kAdmin,          "--admin-email", "admin@example.com",
            "--admin-password-file", path("admin.pw")};
  }

  // For runs that end by themselves, such as a refused option or a backup: it waits for the exit
  // and returns code and output. Tests that need a service to talk to use PermitdService or
  // box.start.
  RunResult run_permitd(const std::vector<std::string>& args) {
    RunOptions o;
    o.program = permitd_path();
    o.args = args;
    o.timeout = std::chrono::seconds(30);
    return box.run(o);
  }

  // Members are destroyed in reverse order, so the sandbox goes before the directory whose files
  // its programs use.
  TempDir tmp{"permitd-ops"};
  Sandbox box;
};

TEST_F(PermitdOps, AnswersHealthChecksAndDescribesItselfByReflection) {
  PermitdService service;
  ASSERT_TRUE(service.ok());
  auto channel = channel_to(service.address());

  auto checker = health::Health::NewStub(channel);
  // The unknown name proves that the answer depends on the service asked for; a checker that said
  // SERVING to everything would pass the other cases.
  const struct {
    std::string service;
    grpc::StatusCode code;
  } cases[] = {
      {"", grpc::StatusCode::OK},
      {"license.LicenseManager", grpc::StatusCode::OK},
      {"license.NoSuchService", grpc::StatusCode::NOT_FOUND},
  };
  for (const auto& c : cases) {
    grpc::ClientContext ctx;
    set_deadline(ctx);
    health::HealthCheckRequest req;
    req.set_service(c.service);
    health::HealthCheckResponse resp;
    grpc::Status s = checker->Check(&ctx, req, &resp);
    EXPECT_EQ(s.error_code(), c.code) << "\"" << c.service << "\": " << s.error_message();
    if (s.ok()) {
      EXPECT_EQ(resp.status(), health::HealthCheckResponse::SERVING) << c.service;
    }
  }

  auto reflector = reflection::ServerReflection::NewStub(channel);
  grpc::ClientContext ctx;
  set_deadline(ctx);
  // One stream carries both questions, each written and then answered in turn. The ten seconds set
  // on ctx cover the whole exchange, not each message.
  auto stream = reflector->ServerReflectionInfo(&ctx);
  reflection::ServerReflectionRequest list;
  list.set_list_services("");
  reflection::ServerReflectionResponse listed;
  ASSERT_TRUE(stream->Write(list));
  ASSERT_TRUE(stream->Read(&listed));
  std::set<std::string> names;
  for (const auto& s : listed.list_services_response().service()) names.insert(s.name());
  EXPECT_TRUE(names.count("license.LicenseManager")) << listed.ShortDebugString();
  EXPECT_TRUE(names.count("grpc.health.v1.Health")) << listed.ShortDebugString();

  reflection::ServerReflectionRequest symbol;
  symbol.set_file_containing_symbol("license.LicenseManager");
  reflection::ServerReflectionResponse described;
  ASSERT_TRUE(stream->Write(symbol));
  ASSERT_TRUE(stream->Read(&described));
  ASSERT_TRUE(described.has_file_descriptor_response()) << described.ShortDebugString();
  // Stays -1 if no returned file describes LicenseManager, which differs from a service found with
  // no methods.
  int methods = -1;
  std::string list_input, list_output;
  // Each entry is a serialized file descriptor, and the reply may include files that the asked one
  // imports, so all are searched for the service.
  for (const std::string& bytes : described.file_descriptor_response().file_descriptor_proto()) {
    google::protobuf::FileDescriptorProto file;
    ASSERT_TRUE(file.ParseFromString(bytes));
    for (const auto& svc : file.service()) {
      if (svc.name() != "LicenseManager") continue;
      methods = svc.method_size();
      for (const auto& m : svc.method()) {
        if (m.name() != "GetLicenseList") continue;
        list_input = m.input_type();
        list_output = m.output_type();
      }
    }
  }
  // Adding or removing a method of LicenseManager changes this count, and the number here must
  // follow.
  EXPECT_EQ(methods, 21);
  EXPECT_EQ(list_input, ".license.License.ListFilterRequest");
  EXPECT_EQ(list_output, ".license.License.ListFilterResponse");
  // Tells the server that no more requests will come. Without it the server would go on waiting
  // for one, and Finish would wait with it until the deadline.
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());
}

// The service manager's socket, by path and by abstract name, gets READY=1
// once calls are answered and STOPPING=1 when the service is told to stop.
TEST_F(PermitdOps, TellsTheServiceManagerWhenReadyAndWhenStopping) {
  // The process id keeps the abstract name apart from those of other test processes, as such names
  // are not files under the test's own directory.
  for (const std::string& name : {path("notify"), "@permitd-e2e-" + std::to_string(::getpid())}) {
    SCOPED_TRACE(name);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    // The "@" is how NOTIFY_SOCKET spells an abstract name; in the address itself that first byte
    // is zero.
    if (name[0] == '@') addr.sun_path[0] = '\0';
    // The length must end with the name. In an abstract address every byte counted belongs to the
    // name, so passing sizeof addr would bind a longer, zero-padded name that the service's
    // messages would not reach.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0)
        << std::strerror(errno);
    // One recv takes one whole datagram, so the message can be compared exactly. Silence for ten
    // seconds or an error returns a readable placeholder, which fails the comparison instead of
    // blocking the test.
    auto receive = [fd] {
      pollfd p{fd, POLLIN, 0};
      char buf[256];
      if (::poll(&p, 1, 10'000) != 1) return std::string("(nothing)");
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      return n < 0 ? std::string("(error)") : std::string(buf, static_cast<size_t>(n));
    };

    RunOptions o;
    o.program = permitd_path();
    o.args = {"--listen", "127.0.0.1:0"};
    o.env = {{"NOTIFY_SOCKET", name}};
    o.timeout = std::chrono::seconds(60);
    auto s = box.start(o);
    ASSERT_TRUE(s);
    EXPECT_EQ(receive(), "READY=1");
    // Waiting for the newline too lets the whole start line arrive before listen_field cuts the
    // address out of it.
    ASSERT_TRUE(s->expect(" event=start ") && s->expect("\n"));
    // Stub and channel are temporaries, gone before SIGTERM is sent, so no client connection is
    // held open during the stop.
    EXPECT_TRUE(check_guide(*LicenseManager::NewStub(channel_to(listen_field(s->out())))).ok());

    s->send_signal(SIGTERM);
    EXPECT_EQ(receive(), "STOPPING=1");
    RunResult r = s->wait();
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    ::close(fd);
  }
}

TEST_F(PermitdOps, SighupReopensTheCodeFileAndTheServiceGoesOn) {
  const std::string codes = path("codes");
  PermitdService service({"--code-file", codes});
  ASSERT_TRUE(service.ok());
  auto stub = LicenseManager::NewStub(channel_to(service.address()));
  ASSERT_TRUE(send_code(*stub, "a@example.com").ok());
  const std::string first = service.code_for("a@example.com");
  ASSERT_NE(first, "");

  // As logrotate does: move the file away, then ask for a new one.
  ASSERT_EQ(std::rename(codes.c_str(), (codes + ".1").c_str()), 0);
  service.session().send_signal(SIGHUP);
  // A signal is handled at some later moment. Without waiting for this line, the second code could
  // still be written to the file that was moved away.
  ASSERT_TRUE(service.session().expect(" event=reload signal=SIGHUP code_file=" + codes + "\n"));
  ASSERT_TRUE(send_code(*stub, "b@example.com").ok());
  const std::string second = service.code_for("b@example.com");
  EXPECT_TRUE(check_guide(*stub).ok());

  std::smatch m;
  // regex_match must cover the entire file, so each file holds exactly one line: the first code
  // only in the old file, the second only in the new one.
  const std::string old_file = file_content(codes + ".1");
  EXPECT_TRUE(std::regex_match(
      old_file, m, std::regex("time=\\S+ event=code email=a@example\\.com code=" + first + "\n")))
      << old_file;
  const std::string new_file = file_content(codes);
  EXPECT_TRUE(std::regex_match(
      new_file, m, std::regex("time=\\S+ event=code email=b@example\\.com code=" + second + "\n")))
      << new_file;

  stub.reset();  // no connection left open to wait for
  service.session().send_signal(SIGTERM);
  RunResult r = service.session().wait();
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find(" event=stop signal=SIGTERM\n"), std::string::npos) << r.out;
}

TEST_F(PermitdOps, ListenAddressesAreCheckedAndNamed) {
  // 65536 is the first number past the range, "x1" is no number and "-1" has a sign.
  for (const std::string port : {"99999", "65536", "x1", "-1"}) {
    const std::string value = "127.0.0.1:" + port;
    RunResult r = run_permitd({"--listen", value});
    // A bad option exits with 2, while a backup that is refused at run time, further down, exits
    // with 1.
    EXPECT_EQ(r.exit_code, 2) << r.describe();
    EXPECT_EQ(r.out, "");
    std::string expected = "permitd: invalid port \"";
    expected.append(port).append("\" in --listen ").append(value);
    expected += ": a port is a number from 0 to 65535\n";
    // Compares just the first line of the error output; text after it may change. With no newline
    // at all, npos + 1 is 0 and the empty string fails the comparison.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), expected);
  }

  // No host: every IPv4 interface, and the start line says so.
  PermitdService service({"--listen", ":0"});
  ASSERT_TRUE(service.ok());
  EXPECT_NE(service.session().out().find(" listen=" + service.address() +
                                         " addresses=\"all IPv4 interfaces\"\n"),
            std::string::npos)
      << service.session().out();
  const std::string port = service.address().substr(service.address().rfind(':') + 1);
  EXPECT_EQ(service.address(), "0.0.0.0:" + port);
  auto stub = LicenseManager::NewStub(channel_to("127.0.0.1:" + port));
  EXPECT_TRUE(check_guide(*stub).ok());
}

// One line per call with who, what, how it ended and how long it took;
// lifecycle lines carry the time too; no password or token anywhere.
TEST_F(PermitdOps, EachCallIsOneLineWithPeerUserStatusAndLatency) {
  PermitdService service(admin_args());
  ASSERT_TRUE(service.ok());
  auto stub = LicenseManager::NewStub(channel_to(service.address()));
  const std::string token = login(*stub);
  license::License::ListFilterResponse listed;
  EXPECT_TRUE(list_licenses(*stub, token, listed).ok());
  EXPECT_EQ(list_licenses(*stub, "forged", listed).error_code(), grpc::StatusCode::UNAUTHENTICATED);
  // The refused call is the last one made, so its complete line is awaited before the output is
  // copied for the checks.
  EXPECT_TRUE(service.session().expect(" user=- status=Unauthenticated "));
  EXPECT_TRUE(service.session().expect("\n"));

  const std::string out = service.session().out();
  const std::string time = "time=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z";
  const std::string call = time + " event=call peer=127\\.0\\.0\\.1:\\d+";
  std::string start = time + " event=start version=\\S+ listen=";
  start += std::regex_replace(service.address(), std::regex("\\."), "\\.");
  start += " addresses=127\\.0\\.0\\.1";
  // Each pattern is tied to a line's start and end, so an extra or missing field fails. The order
  // of the lines is not checked. A login shows user=- even when it succeeds, as that call carries
  // no token.
  for (const std::string& line :
       {time + " event=admin user=admin", start,
        call + " method=UserLogin user=- status=OK ms=\\d+\\.\\d",
        call + " method=GetLicenseList user=admin status=OK ms=\\d+\\.\\d",
        call + " method=GetLicenseList user=- status=Unauthenticated ms=\\d+\\.\\d "
               "error=\"[^\"]+\""})
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)" + line + "\n"))) << line << "\n" << out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(std::regex_search(line, std::regex("^" + time + " event=[a-z]+( |$)"))) << line;
  EXPECT_EQ(out.find(kPassword), std::string::npos);
  EXPECT_EQ(out.find(token), std::string::npos);
}

// Standard output a pipe that nobody reads: calls keep being answered,
// codes still reach the code file, and once the pipe is read again one
// line says how many log lines were lost.
TEST_F(PermitdOps, CallsGoOnWhenNobodyReadsTheLog) {
  const std::string fifo = path("log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the service starts: O_NONBLOCK lets this return with no writer yet, and having a
  // reader lets the shell's redirection open at once. It stays open throughout, so the service
  // meets a full pipe and not a broken one.
  const int log_fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(log_fd, 0);
  const std::string codes = path("codes");
  RunOptions o;
  o.program = "/bin/bash";
  // exec puts permitd in the shell's place, so SIGTERM and the exit code are its own. The paths
  // arrive as $0, $1 and $2 and need no quoting inside the script.
  o.args = {"-c", "exec \"$0\" --listen 127.0.0.1:0 --code-file \"$1\" > \"$2\"", permitd_path(),
            codes, fifo};
  o.timeout = std::chrono::seconds(120);
  auto s = box.start(o);
  ASSERT_TRUE(s);
  const std::string address = listen_field(read_through(log_fd, " event=start "));
  ASSERT_NE(address, "");
  auto stub = LicenseManager::NewStub(channel_to(address));

  // Far more lines than the pipe and the log's buffer hold together.
  constexpr int kCalls = 5000;
  // A call's line is roughly 100 bytes, so 5000 of them make about 500,000, against the 65,536 a
  // Linux pipe holds by default. A service blocked on its log would miss the five-second deadline.
  for (int i = 0; i < kCalls; ++i) {
    grpc::Status st = check_guide(*stub, 5);
    ASSERT_TRUE(st.ok()) << "call " << i << ": " << st.error_message();
  }
  for (const std::string email : {"a@example.com", "b@example.com"}) {
    ASSERT_TRUE(send_code(*stub, email).ok());
    // The file is read as soon as the call returns, so the code must be written before the answer
    // is sent.
    EXPECT_NE(file_content(codes).find(" event=code email=" + email + " code="), std::string::npos)
        << email;
  }

  const std::string drained = read_through(log_fd, " event=dropped count=");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(drained, m, std::regex(" event=dropped count=([0-9]+)\n")))
      << drained.substr(drained.size() > 500 ? drained.size() - 500 : 0);
  EXPECT_GT(std::stoi(m[1].str()), 0);
  stub.reset();
  s->send_signal(SIGTERM);
  // Keeps emptying the pipe while the service stops, so that its last lines find room.
  read_through(log_fd, " event=stop ");
  RunResult r = s->wait();
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  ::close(log_fd);
}

// A backup taken while licenses are being created holds every license
// acknowledged before it began, and a second service serves the copy.
TEST_F(PermitdOps, BackupWhileServingKeepsEveryAcknowledgedLicense) {
  const std::string state = path("state.db");
  const std::string copy = path("copy.db");
  std::vector<std::string> args = admin_args();
  args.insert(args.end(), {"--state", state});
  PermitdService service(args);
  ASSERT_TRUE(service.ok());
  auto stub = LicenseManager::NewStub(channel_to(service.address()));
  const std::string token = login(*stub);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(create_license(*stub, token).ok());

  // Starts at the ten licenses made above, so it counts all that the service has confirmed.
  std::atomic<int> acknowledged{10};
  std::atomic<bool> stop{false}, writer_done{false};
  std::thread writer([&] {
    for (int i = 0; i < 5000 && !stop; ++i)
      if (create_license(*stub, token).ok()) ++acknowledged;
    // Lets the wait below end even if the writer finishes without reaching 15, for instance
    // because its calls fail.
    writer_done = true;
  });
  while (acknowledged < 15 && !writer_done) std::this_thread::yield();
  // Must be read before the backup starts: whatever is counted by now was confirmed earlier and
  // has to be in the copy.
  const int before = acknowledged;
  RunResult r = run_permitd({"backup", "--state", state, "--to", copy});
  // Stop and join come before the next ASSERT, because a fatal failure returns from the test, and
  // destroying a thread not yet joined ends the whole program.
  stop = true;
  writer.join();
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out, "backup of " + state + " written to " + copy + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string copied = file_content(copy);
  RunResult again = run_permitd({"backup", "--state", state, "--to", copy});
  EXPECT_EQ(again.exit_code, 1) << again.describe();
  EXPECT_EQ(again.err, "permitd: " + copy + " already exists; a backup never overwrites a file\n");
  // The refused second run must leave the first copy as it was, byte for byte, though the state
  // has grown since.
  EXPECT_EQ(file_content(copy), copied);

  // Started without the administrator options, so the login below works only if the account came
  // along in the copy.
  PermitdService restored({"--state", copy});
  ASSERT_TRUE(restored.ok());
  auto restored_stub = LicenseManager::NewStub(channel_to(restored.address()));
  license::License::ListFilterResponse listed;
  ASSERT_TRUE(list_licenses(*restored_stub, login(*restored_stub), listed).ok());
  // Licenses confirmed during the backup may or may not be in it. With 15 counted before and 40 at
  // the end, any total from 15 to 40 is right.
  EXPECT_GE(static_cast<int>(listed.total()), before);
  EXPECT_LE(static_cast<int>(listed.total()), acknowledged.load());
}

}  // namespace
}  // namespace e2e
