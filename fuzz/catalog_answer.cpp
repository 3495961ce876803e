// Fuzz target: the answer of a catalog call — the getFolderContents listing that tells whether the
// program's objects exist, and the fault text read from a failed call. The body reaches the readers as
// the catalog call hands it over: as UTF-8, ill-formed bytes replaced.
#include <cstdint>

#include "core/http/encoding.hpp"
#include "fuzz/check.hpp"
#include "query/bip_soap.hpp"
#include "query/velisto_archives.hpp"
#include "query/velisto_objects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body = qv::http::lossy_utf8(std::string(qv::fuzz::as_text(data, size)));
    const auto listed = qv::query::folder_lists_object(body, qv::query::kDatamodelObjectName);
    if (!listed) qv::fuzz::check(!listed.error().empty(), "a listing that cannot be read says why");
    if (const auto fault = qv::query::catalog_fault_message(body)) qv::query::is_not_found_fault(*fault);
    qv::query::text::soap_call_failed(500, body);
    return 0;
}
