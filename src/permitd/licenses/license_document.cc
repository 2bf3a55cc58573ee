/*
 * Exports a license as indented JSON with an HMAC-SHA256 signature inside it, and checks such a
 * document. The signature covers the compact form of the object without the signature field.
 * Checking parses the text, takes that field out and serializes the rest again, so white space and
 * field order in the text do not matter: nlohmann's json keeps object keys sorted.
 */
#include "permitd/licenses/license_document.h"

#include <nlohmann/json.hpp>

#include "permitd/base/digest.h"
#include "permitd/base/hex.h"

namespace permitd {
namespace {
using nlohmann::json;

// Text fields may hold any bytes a client sent; invalid UTF-8 is replaced
// rather than failing the export.
std::string compact(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json custom_fields(const CustomLimits& limits) {
  if (auto* t = std::get_if<TarvoLimits>(&limits))
    return {{"tarvo_max_service_nodes", t->max_service_nodes},
            {"tarvo_max_clients", t->max_clients}};
  if (auto* m = std::get_if<MorvaneLimits>(&limits))
    return {{"morv_max_monitoring_clients", m->max_monitoring_clients}};
  return json::object();
}
}  // namespace

std::string license_document(const License& l, std::string_view key) {
  json doc = {
      {"license_key", l.license_key},
      {"application", l.application},
      {"license_type", l.license_type},
      {"create_time", l.create_time},
      {"period_unit", l.period_unit},
      {"period_length", l.period_length},
      {"expiration_time", l.expiration_time},
      {"creator_user", l.creator_user},
      {"creator_email", l.creator_email},
      {"device_id", l.device_id},
      {"status", l.status},
      {"custom_fields", custom_fields(l.limits)},
  };
  // The right side is evaluated first (C++17), so the signed form does not hold the field yet.
  doc["signature"] = to_hex(hmac_sha256(key, compact(doc)));
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool verify_license_document(std::string_view document, std::string_view key) {
  json doc = json::parse(document, nullptr, /*allow_exceptions=*/false);
  // A parse failure gives a discarded value, which is no object either.
  if (!doc.is_object()) return false;
  auto sig = doc.find("signature");
  if (sig == doc.end() || !sig->is_string()) return false;
  // Copied out before the erase, which destroys the element `sig` points at.
  std::string claimed = sig->get<std::string>();
  doc.erase("signature");
  return constant_time_equal(claimed, to_hex(hmac_sha256(key, compact(doc))));
}

}  // namespace permitd
