/*
 * Both overloads take the same course: get the authenticated client from the context, pass it to
 * rpc::call, and put `wrapper` before a failed call's error. The first has the reply filled into a
 * message, the second gets it as bytes along with a type name and a check.
 */
#include "commands/authed_call.h"

Status authed_call(CommandContext& ctx, std::string_view procedure,
                   const google::protobuf::MessageLite& request,
                   google::protobuf::MessageLite* response, std::string_view wrapper) {
  auto client = ctx.authenticated_client();
  if (!client.ok()) return client.error();
  Status st = rpc::call(client.value(), procedure, request, response);
  // Only errors of the call itself get here, since a missing client has already returned above.
  if (!st.ok()) return wrap(wrapper, st.error());
  return {};
}

Status authed_call(CommandContext& ctx, std::string_view procedure,
                   const google::protobuf::MessageLite& request, std::string_view reply_type,
                   const std::function<bool(std::string_view)>& check, rpc::ReplyBytes* reply,
                   std::string_view wrapper) {
  auto client = ctx.authenticated_client();
  if (!client.ok()) return client.error();
  Status st = rpc::call(client.value(), procedure, request, reply_type, check, reply);
  if (!st.ok()) return wrap(wrapper, st.error());
  return {};
}
