#pragma once
// The two ways of reaching the license service, and the one call that every
// request goes through.
//
// A public client carries no credentials. An authenticated client sends its
// access token as the metadata entry "authorization" on every call, read at
// the moment of the call, and tells its owner when the service rejects the
// token; what follows from that (the front end forgets the login) is the
// owner's.

#include <google/protobuf/message_lite.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rpc/proxy_settings.h"
#include "util/result.h"

namespace rpc {

class Transport;
class ReplyBytes;

// Where an authenticated client finds its access token, and whom it tells
// that the service refused it.
struct Credentials {
  std::function<std::string()> access_token;  // asked at every call
  std::function<void()> refused;              // called before the call fails
};

struct Client {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<const Credentials> credentials;  // null on a public client
};

// Both builders only prepare a connection: nothing is resolved or dialled,
// so they succeed whether or not the service runs. They fail, with
// "did not connect: ...", only for a target that cannot be parsed.
// Traffic goes through the proxy that `proxy` names, unless the target is on
// this host or `proxy` exempts it.
Result<Client> make_public_client(const std::string& target, const ProxySettings& proxy);
Result<Client> make_authenticated_client(const std::string& target, const ProxySettings& proxy,
                                         Credentials credentials);

// Calls `procedure` ("GetLicenseList") of the service with `request` and
// decodes the reply into `response`, which may live on an arena. A failure
// reads "rpc error: code = <name> desc = <message>", or on an authenticated
// client "token error [<that text>], clearing the cached token" when the
// service rejected the token (after `refused` was called).
Status call(Client& client, std::string_view procedure,
            const google::protobuf::MessageLite& request, google::protobuf::MessageLite* response);

// The same call for a reply read where it lies instead of decoded into a
// message: the reply's bytes, in one piece, are kept in `*reply` and handed
// to `check`. When `check` refuses them the call fails as a reply that does
// not decode as the message type `reply_type` ("license.License.Foo") does.
Status call(Client& client, std::string_view procedure,
            const google::protobuf::MessageLite& request, std::string_view reply_type,
            const std::function<bool(std::string_view)>& check, ReplyBytes* reply);

}  // namespace rpc
