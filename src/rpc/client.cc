/*
 * Builds clients from a target that is checked before a transport is made for it. The
 * authenticated builder starts from a public client and adds the credentials, so both report a bad
 * target in the same words.
 */
#include "rpc/client.h"

#include "rpc/dial_target.h"
#include "rpc/grpc_transport.h"

namespace rpc {

Result<Client> make_public_client(const std::string& target, const ProxySettings& proxy) {
  if (Status st = check_dial_target(target); !st.ok()) return wrap("did not connect: ", st.error());
  return Client{make_grpc_transport(dial_address(target), proxy), nullptr};
}

Result<Client> make_authenticated_client(const std::string& target, const ProxySettings& proxy,
                                         Credentials credentials) {
  Result<Client> client = make_public_client(target, proxy);
  if (client.ok())
    client->credentials = std::make_shared<const Credentials>(std::move(credentials));
  return client;
}

}  // namespace rpc
