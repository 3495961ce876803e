// The stand-in's BI Publisher catalog: per-user home folders ("/~<user>"), getFolderContents,
// uploadReportObject (never over an existing object), downloadReportObject and deleteReport as the
// report service answers them, and the checks an import makes of an object archive. runReport asks it
// whether the program's report and its data model are in place; other reports give canned outputs.
#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/base64.hpp"
#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"
#include "fakes/services.hpp"

namespace qv::fakes {

namespace {

// Faults and results share one content type, so a client tells them apart by status and body.
CannedResponse soap(unsigned status, std::string body) {
    return {status, {{"Content-Type", "application/soap+xml; charset=utf-8"}}, std::move(body)};
}

// A missing element and one without text both come back as an empty string, so callers can't tell
// the two apart.
std::string param(const pugi::xml_document& doc, std::string_view name) {
    const auto element = xml::find_element(doc, name);
    return element ? std::string(xml::element_text(element).value_or("")) : std::string();
}

// Turns "%7E" into "~"; a "%" not followed by two hex digits is copied as it stands, so malformed
// input never fails.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters because isxdigit is undefined for negative values, which bytes above
        // 0x7F have where char is signed.
        const auto hex = [&](std::size_t at) { return std::isxdigit(static_cast<unsigned char>(text[at])) != 0; };
        if (text[i] == '%' && i + 2 < text.size() && hex(i + 1) && hex(i + 2)) {
            out += static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
            // Together with the loop's own step this passes the whole three-character escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The members an export of this object type holds; every XML member must be well formed.
struct Expected {
    // Compared exactly, including case.
    std::string_view name;
    bool xml;
};
// The order counts here and in the report's list below, since archive_problem compares members by
// position.
constexpr Expected kDatamodelMembers[] = {{"_datamodel.xdm", true}, {"~metadata.meta", true}};
constexpr Expected kReportMembers[] = {
    {"_report.xdo", true}, {"blank_en_US.xpt", false}, {"blank.xpt.png", false},
    {"xdo.cfg", true},     {"~metadata.meta", true},
};

// Why the archive would not import at `path`, or nothing when it would.
std::optional<std::string> archive_problem(std::string_view type, std::string_view archive, const std::string& path) {
    // Checks run from the outside in: the archive, the number of members, then each member's name,
    // bytes and content. The first problem found is the one reported.
    auto reader = zip::Reader::open(archive);
    if (!reader) return "not a ZIP archive: " + reader.error();
    // Every type other than "xdoz" is checked as a data model, so upload turns away unknown types
    // before it calls this.
    const bool report = type == "xdoz";
    const auto expected =
        report ? std::span<const Expected>(kReportMembers) : std::span<const Expected>(kDatamodelMembers);
    // Equal counts let one index serve both lists below, and they rule out extra members that the
    // loop would never look at.
    if (reader->size() != expected.size()) return "unexpected number of members";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (reader->name(i) != expected[i].name) return "unexpected member " + reader->name(i);
        // Every member is read, also those whose content is not examined further, so an entry that
        // can't be unpacked is refused whatever its kind.
        auto bytes = reader->read(i);
        if (!bytes) return bytes.error();
        if (expected[i].xml) {
            pugi::xml_document doc;
            if (auto parsed = xml::parse(doc, *bytes); !parsed)
                return reader->name(i) + " is not XML: " + parsed.error();
            // The catalog path recorded in the report's metadata must be where it is imported.
            if (report && expected[i].name == "~metadata.meta") {
                // Only entries whose key is "path" are compared; the others are passed over, and
                // metadata without such an entry raises no problem.
                for (auto entry : doc.select_nodes("//entry")) {
                    if (xml::element_text(entry.node().child("key")).value_or("") != "path") continue;
                    // The path may be recorded percent-encoded while the upload names it plainly:
                    // "/%7Euser/r.xdo" must equal "/~user/r.xdo".
                    const std::string recorded =
                        percent_decode(xml::element_text(entry.node().child("value")).value_or(""));
                    if (recorded != path) return "metadata path " + recorded + " is not " + path;
                }
            }
        } else if (expected[i].name.ends_with(".xpt")) {
            // A layout is an archive inside the archive, and it is enough that it opens.
            // "blank.xpt.png" does not end in ".xpt" and so does not come here.
            auto layout = zip::Reader::open(*bytes);
            if (!layout) return "layout is not a ZIP archive: " + layout.error();
        }
    }
    return std::nullopt;
}

// A report service answer: the operation's response element around `content`.
std::string answer_envelope(std::string_view response, std::string_view content) {
    // The content goes in as markup, without escaping, so callers must pass finished XML. Their
    // elements may use the ns2 prefix because the response element declares it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body><ns2:" +
           std::string(response) + " xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">" +
           std::string(content) + "</ns2:" + std::string(response) + "></env:Body></env:Envelope>";
}

std::string folder_of(std::string_view path) {
    // "/~user/r.xdo" gives "/~user"; a path without a slash gives an empty string.
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

}  // namespace

// Replaces whatever is stored at the path. The rule that an upload never overwrites is kept by
// upload, which looks first.
void Catalog::put(const std::string& path, std::string type, std::string bytes) {
    std::lock_guard lock(mutex_);
    objects_[path] = {std::move(type), std::move(bytes)};
}

// Returns a copy, so callers can go on using the object after the lock is released, even if it is
// removed meanwhile.
std::optional<Catalog::Object> Catalog::get(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(path);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

CannedResponse Catalog::folder_contents(const RecordedRequest& request, const std::string& user) const {
    pugi::xml_document doc;
    if (!xml::parse(doc, request.body)) return soap(500, soap_fault("Unmarshalling Error: the request is not XML"));
    const std::string folder = param(doc, "folderAbsolutePath");
    std::string items;
    // The user's home exists even with nothing in it. Other folders are not stored anywhere; they
    // exist only through the paths of the objects below them.
    bool exists = folder == "/~" + user;
    {
        // Held only while the map is walked; the answer is put together afterwards from local
        // strings.
        std::lock_guard lock(mutex_);
        for (const auto& [path, object] : objects_) {
            // The added slash keeps "/~user/ab" from making a folder "/~user/a" exist.
            if (path.starts_with(folder + "/")) exists = true;
            // An object further down proves that the folder exists but is not listed, as only
            // direct children become items.
            if (folder_of(path) != folder) continue;
            // The file name starts after the folder and its slash: for "/~user/r.xdo" in "/~user"
            // that is position 7, giving "r.xdo".
            items += "<ns2:item><ns2:absolutePath>" + path + "</ns2:absolutePath><ns2:fileName>" +
                     path.substr(folder.size() + 1) + "</ns2:fileName><ns2:type>" + object.type +
                     "</ns2:type></ns2:item>";
        }
    }
    if (!exists)
        return soap(500, soap_fault("oracle.xdo.webservice.exception.AccessDeniedException: "
                                    "PublicReportService::getFolderContents Failure: Folder " +
                                    folder + " does not exist"));
    return soap(200,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body>"
                "<ns2:getFolderContentsResponse xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">"
                "<ns2:getFolderContentsReturn><ns2:catalogContents>" +
                    items +
                    "</ns2:catalogContents></ns2:getFolderContentsReturn></ns2:getFolderContentsResponse>"
                    "</env:Body></env:Envelope>");
}

// The checks go from access to existence, type, encoding and archive, and the first that fails
// decides the fault. Nothing is stored until all have passed. With `refuse` set, any request that
// parses gets the access fault, whatever its path.
CannedResponse Catalog::upload(const RecordedRequest& request, const std::string& user, bool refuse) {
    pugi::xml_document doc;
    if (!xml::parse(doc, request.body)) return soap(500, soap_fault("Unmarshalling Error: the request is not XML"));
    const std::string path = param(doc, "reportObjectAbsolutePathURL");
    const std::string type = param(doc, "objectType");
    // Only the signed-in user's own folder takes new objects.
    if (refuse || !path.starts_with("/~" + user + "/"))
        return soap(500, soap_fault("oracle.xdo.webservice.exception.AccessDeniedException: "
                                    "PublicReportService::uploadReportObject Failure: Security violation: " +
                                    path));
    // put would replace the object silently, so this lookup is what protects an existing one.
    if (get(path))
        return soap(500, soap_fault("oracle.xdo.webservice.exception.OperationFailedException: "
                                    "PublicReportService::uploadReportObject Failure: the object already exists: " +
                                    path));
    // Must come before archive_problem, which would judge an unknown type by the data model's
    // member list.
    if (type != "xdmz" && type != "xdoz")
        return soap(500, soap_fault("PublicReportService::uploadReportObject Failure: unknown object type " + type));
    auto bytes = codec::base64_decode(param(doc, "objectZippedData"));
    if (!bytes) return soap(500, soap_fault("PublicReportService::uploadReportObject Failure: " + bytes.error()));
    if (auto problem = archive_problem(type, *bytes, path))
        return soap(500,
                    soap_fault("PublicReportService::uploadReportObject Failure: invalid object archive: " + *problem));
    // The decoded archive is stored, not its base64 form; report_problem opens these bytes as a
    // ZIP directly. They are moved, so this has to follow the last check that reads them.
    put(path, type, std::move(*bytes));
    return soap(200,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body>"
                "<ns2:uploadReportObjectResponse xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">"
                "<ns2:uploadReportObjectReturn>" +
                    path +
                    "</ns2:uploadReportObjectReturn></ns2:uploadReportObjectResponse></env:Body></env:Envelope>");
}

// Takes no user, so any stored object can be fetched by its path, unlike upload and remove, which
// are bound to the user's own folder.
CannedResponse Catalog::download(const RecordedRequest& request) const {
    pugi::xml_document doc;
    if (!xml::parse(doc, request.body)) return soap(500, soap_fault("Unmarshalling Error: the request is not XML"));
    const std::string path = param(doc, "reportAbsolutePath");
    const auto object = get(path);
    if (!object)
        return soap(500, soap_fault("oracle.xdo.webservice.exception.OperationFailedException: "
                                    "PublicReportService::downloadReportObject Failure: object not found: " +
                                    path));
    // Encodes the stored bytes again, so the client gets back the same archive it uploaded.
    return soap(200, answer_envelope("downloadReportObjectResponse", "<ns2:downloadReportObjectReturn>" +
                                                                         codec::base64_encode(object->bytes) +
                                                                         "</ns2:downloadReportObjectReturn>"));
}

CannedResponse Catalog::remove(const RecordedRequest& request, const std::string& user) {
    pugi::xml_document doc;
    if (!xml::parse(doc, request.body)) return soap(500, soap_fault("Unmarshalling Error: the request is not XML"));
    const std::string path = param(doc, "reportAbsolutePath");
    // The closing slash shuts out "/~user2/..." for the user "user", and it also means that the
    // home folder itself can't be deleted.
    if (!path.starts_with("/~" + user + "/"))
        return soap(500, soap_fault("oracle.xdo.webservice.exception.AccessDeniedException: "
                                    "PublicReportService::deleteReport Failure: Security violation: " +
                                    path));
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        // A path may name an object or a folder; for a folder, everything below it goes too,
        // however deep.
        for (auto it = objects_.begin(); it != objects_.end();) {
            // The slash keeps the sibling "/~user/ab" when "/~user/a" is deleted.
            const bool hit = it->first == path || it->first.starts_with(path + "/");
            removed = removed || hit;
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = hit ? objects_.erase(it) : std::next(it);
        }
    }
    // Deleting something that isn't there is no fault: the status is still 200 and the answer says
    // "false".
    return soap(
        200, answer_envelope("deleteReportResponse", std::string("<ns2:deleteReportReturn>") +
                                                         (removed ? "true" : "false") + "</ns2:deleteReportReturn>"));
}

// The outputs for csv, xml and html repeat the parameters that arrived, so a test can read from
// the result what the client sent. The other formats ignore them.
CannedResponse run_other_report(const RecordedRequest& request) {
    pugi::xml_document doc;
    if (!xml::parse(doc, request.body)) return soap(500, soap_fault("Unmarshalling Error: the request is not XML"));
    const std::string path = param(doc, "reportAbsolutePath");
    const std::string format = param(doc, "attributeFormat");
    // The parameters as received: name=value|value, in the order sent.
    std::vector<std::pair<std::string, std::string>> received;
    // A request without this list is valid and simply yields no rows.
    if (const auto list = xml::find_element(doc, "parameterNameValues")) {
        for (auto item = list.first_child(); item; item = item.next_sibling()) {
            // Skips white space between the elements as well as elements of other names.
            if (item.type() != pugi::node_element || xml::local_name(item) != "item") continue;
            std::string values;
            // Two values "A" and "B" are kept as "A|B"; an item without a values element is still
            // recorded, with an empty text.
            if (const auto value_list = xml::child_element(item, "values"))
                for (auto value = value_list.first_child(); value; value = value.next_sibling())
                    if (value.type() == pugi::node_element)
                        values += (values.empty() ? "" : "|") + std::string(xml::element_text(value).value_or(""));
            received.emplace_back(std::string(xml::element_text(xml::child_element(item, "name")).value_or("")),
                                  values);
        }
    }
    std::string output;
    if (format == "csv") {
        output = "REPORT,PARAMETER,VALUE\n";
        for (const auto& [name, values] : received)
            output += path + "," + name + "," + values + "\n";
    } else if (format == "xml" || format == "html") {
        const bool html = format == "html";
        // Path, names and values are escaped, so characters such as "<" or "&" in a parameter
        // leave the output well formed.
        output = html ? "<html><body><table>" : "<DATA_DS><REPORT>" + xml_text(path) + "</REPORT>";
        for (const auto& [name, values] : received)
            output +=
                html ? "<tr><td>" + xml_text(name) + "</td><td>" + xml_text(values) + "</td></tr>"
                     : "<G_PARAM><NAME>" + xml_text(name) + "</NAME><VALUE>" + xml_text(values) + "</VALUE></G_PARAM>";
        output += html ? "</table></body></html>" : "</DATA_DS>";
    } else if (format == "pdf") {
        output = "%PDF-1.4\n% " + path + "\n%%EOF\n";
    } else if (format == "xlsx") {
        // The four-byte ZIP signature and 2097149 filler bytes make 2097153 in all, one more than
        // 2 MiB. Only the start looks like a workbook; it can't be opened as one.
        output = "PK\x03\x04" + std::string((std::size_t{2} << 20) - 3, '\x01');
    } else if (format == "txt") {
        // One byte more than 200 KiB.
        output = std::string(204801, 't');
    } else {
        return soap(500, soap_fault("oracle.xdo.webservice.exception.OperationFailedException: "
                                    "PublicReportService::executeRunReport Failure: Invalid format requested: " +
                                    format));
    }
    // The format asked for is returned as the content type, as the short name and not as a MIME
    // type.
    return soap(200, answer_envelope("runReportResponse", "<ns2:runReportReturn><ns2:reportBytes>" +
                                                              codec::base64_encode(output) +
                                                              "</ns2:reportBytes><ns2:reportContentType>" + format +
                                                              "</ns2:reportContentType></ns2:runReportReturn>"));
}

// Follows the chain a run depends on: the report object, its definition inside the archive, then
// the data model that the definition names. Returns nothing when both objects are in place.
std::optional<std::string> Catalog::report_problem(const std::string& report_path) const {
    const auto report = get(report_path);
    // An object of another type counts as not found, and so does a report whose archive won't
    // open.
    if (!report || report->type != "xdoz") return "report definition not found: " + report_path;
    auto reader = zip::Reader::open(report->bytes);
    if (!reader) return "report definition not found: " + report_path;
    std::string url;
    for (std::size_t i = 0; i < reader->size(); ++i) {
        if (reader->name(i) != "_report.xdo") continue;
        auto bytes = reader->read(i);
        pugi::xml_document doc;
        // pugixml gives empty results for a missing element or attribute, so a definition without
        // a data model leaves the url empty instead of failing here.
        if (bytes && xml::parse(doc, *bytes)) url = xml::find_element(doc, "dataModel").attribute("url").value();
    }
    // The url is used as a catalog path exactly as written, so it must match the path under which
    // the data model was uploaded.
    const auto dm = get(url);
    if (!dm || dm->type != "xdmz") return "data model definition not found: " + url;
    return std::nullopt;
}

}  // namespace qv::fakes
