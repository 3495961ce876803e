// mcp/tools/data/outside_names.hpp — the names the read-only gate looks for, as tables: what a query can
// call that reaches outside the database session, the XML parsers, and what builds a text that a parser
// could be handed. Family by family, each with why it is here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::mcp {

enum class NameMatch : std::uint8_t {
    Whole,     // the name itself
    Prefix,    // every name that begins with it: a family of packages
    Numbered,  // it followed by one or more digits: a schema of each release ("APEX_240100")
};
struct OutsideName {
    std::string_view name;
    NameMatch match = NameMatch::Whole;
};

// Whether `name` (as the database compares names) is the listed one or of its family.
constexpr bool matches(const OutsideName& listed, std::string_view name) {
    switch (listed.match) {
        case NameMatch::Whole:
            return name == listed.name;
        case NameMatch::Prefix:
            return name.starts_with(listed.name);
        case NameMatch::Numbered:
            return name.size() > listed.name.size() && name.starts_with(listed.name) &&
                   name.find_first_not_of("0123456789", listed.name.size()) == std::string_view::npos;
    }
    return false;
}

template <std::size_t N>
constexpr bool matches_any(const OutsideName (&listed)[N], std::string_view name) {
    for (const auto& entry : listed)
        if (matches(entry, name)) return true;
    return false;
}

// What a query can call that reaches outside the database session: the network, server files, the
// operating system, credentials, state that no rollback undoes, or a statement given as text (which could
// hold any of these). A package is listed whole when any of its members does one of these. Named anywhere
// outside a literal, as a word (folded as the database folds it) or as a quoted name in upper case, with
// or without a schema, they refuse the statement as what "can act outside the query". A member of the
// supplied namespaces that is not listed here is still refused unless it is one of `kReadOnlyMembers`
// (supplied_names.hpp); this list says why, and holds the supplied functions called without a package.
inline constexpr OutsideName kOutsideNames[] = {
    // the network: HTTP, TCP, mail, name lookups and directories
    {"UTL_HTTP"},
    {"UTL_TCP"},
    {"UTL_SMTP"},
    {"UTL_MAIL"},
    {"UTL_INADDR"},
    {"DBMS_LDAP", NameMatch::Prefix},        // and DBMS_LDAP_UTL
    {"DBMS_DEBUG_JDWP", NameMatch::Prefix},  // connects the session to a debugger at any host and port
    // URLs: the URI types, and XML read from a URL or from the XML DB repository and its listeners
    {"URITYPE"},
    {"HTTPURITYPE"},
    {"DBURITYPE"},
    {"XDBURITYPE"},
    {"URIFACTORY"},
    {"SYS_DBURIGEN"},
    {"DBMS_XMLPARSER"},                     // parses a document it fetches from a URL
    {"XMLPARSER"},                          // its former name
    {"DBMS_XMLSCHEMA", NameMatch::Prefix},  // registers schemas fetched from a URL
    {"DBMS_XDB", NameMatch::Prefix},        // the repository XDBURITYPE reads, and its HTTP and FTP listeners
    // cloud services: the object store, AI, vector embeddings by an outside provider, data sharing
    {"DBMS_CLOUD", NameMatch::Prefix},
    {"DBMS_VECTOR", NameMatch::Prefix},  // DBMS_VECTOR_CHAIN too: embeddings, summaries and text by REST
    {"DBMS_HYBRID_VECTOR"},              // embeds the search text through the index's provider
    {"DBMS_DCAT"},
    {"DBMS_SHARE"},
    {"DBMS_DATA_ACCESS"},  // publishes a statement's rows at a pre-authenticated URL
    {"SDO_GCDR"},          // geocodes through Oracle's web service on an Autonomous Database
    // APEX packages that reach outside: web services, mail, LDAP, AI, push messages, the print server
    // (APEX_UTIL), remote SQL and REST sources (APEX_EXEC, regions, search), statement text, credentials and
    // the instance's mail and proxy settings, automations and background jobs. The APEX_ views stay readable.
    {"APEX_WEB_SERVICE"},
    {"APEX_MAIL"},
    {"APEX_LDAP"},
    {"APEX_AI"},
    {"APEX_PWA"},
    {"APEX_UTIL"},
    {"APEX_EXEC"},
    {"APEX_REST_SOURCE_SYNC"},
    {"APEX_REGION"},
    {"APEX_SEARCH"},
    {"APEX_PLUGIN_UTIL"},
    {"APEX_COLLECTION"},
    {"APEX_CREDENTIAL"},
    {"APEX_INSTANCE_ADMIN"},
    {"APEX_AUTOMATION"},
    {"APEX_BACKGROUND_PROCESS"},
    {"WWV_FLOW", NameMatch::Prefix},  // APEX's own packages behind those names, granted as they are
    {"HTMLDB_", NameMatch::Prefix},   // their former names
    // a statement or code given as text, or text pasted into a statement that is then run
    {"DBMS_SQL"},
    {"DBMS_SQLHASH"},
    {"DBMS_SQLTUNE", NameMatch::Prefix},  // the SQL set selectors paste their filter into a query
    {"DBMS_SQLSET"},
    {"DBMS_SQLPA"},
    {"DBMS_SQLDIAG"},
    {"DBMS_SQLQ"},
    {"DBMS_SQL_TRANSLATOR"},
    {"DBMS_SPM"},    // evolving a plan runs the statement
    {"DBMS_STATS"},  // CREATE_EXTENDED_STATS pastes its expression into DDL, callable in a query
    {"DBMS_DDL"},
    {"DBMS_PARALLEL_EXECUTE"},
    {"DBMS_XMLGEN"},
    {"DBMS_XMLQUERY"},
    {"DBMS_XMLSTORE"},
    {"DBMS_XMLSAVE"},
    {"DBMS_AW"},
    {"DBMS_CUBE", NameMatch::Prefix},  // OLAP build scripts, and materialized views made from a cube
    {"DBMS_MLE"},                      // JavaScript given as text
    {"OWA_UTIL"},                      // prints and binds a query given as text
    // Java, locks, pipes, alerts, queues and jobs
    {"DBMS_JAVA", NameMatch::Prefix},
    {"SQLJUTL", NameMatch::Prefix},
    {"DBMS_LOCK"},
    {"DBMS_PIPE"},
    {"DBMS_ALERT"},
    {"DBMS_AQ", NameMatch::Prefix},
    {"DBMS_SCHEDULER"},
    {"DBMS_JOB"},
    // server files and directories
    {"UTL_FILE"},
    {"BFILENAME"},
    {"DBMS_XSLPROCESSOR"},
    {"XSLPROCESSOR"},  // its former name
    {"LOADFROMFILE"},  // DBMS_LOB's loads of a server file
    {"LOADBLOBFROMFILE"},
    {"LOADCLOBFROMFILE"},
    {"DBMS_DATAPUMP"},
    {"DBMS_FILE_TRANSFER"},
    {"DBMS_HPROF"},             // reads a profiler's trace file
    {"DBMS_WORKLOAD_CAPTURE"},  // capture files in a directory
    {"DBMS_WORKLOAD_REPLAY"},
    {"DBMS_PDB"},  // reads a database's description from a server file
    {"CTX_DOC"},   // a policy's document is a server file or a URL
    // Multimedia's document sources: a server file or a URL they are given (ORDSYS's types)
    {"ORDDOC"},
    {"ORDIMAGE", NameMatch::Prefix},
    {"ORDAUDIO"},
    {"ORDVIDEO"},
    {"ORDSOURCE"},
    {"ORDDICOM"},
    // the supplied functions called without a package: OLAP DML given as text, RDF graph queries (a
    // SERVICE clause queries any endpoint), and stored Python and R scripts
    {"OLAP_TABLE"},
    {"OLAP_CONDITION"},
    {"OLAP_EXPRESSION", NameMatch::Prefix},  // and its _BOOL, _DATE and _TEXT forms
    {"SEM_MATCH"},
    {"SDO_RDF_MATCH"},
    {"PYQ", NameMatch::Prefix},  // pyqEval, pyqTableEval, pyqRowEval, pyqGroupEval, pyqIndexEval
    {"RQEVAL", NameMatch::Prefix},
    {"RQTABLEEVAL", NameMatch::Prefix},
    {"RQROWEVAL", NameMatch::Prefix},
    {"RQGROUPEVAL", NameMatch::Prefix},
    {"RQINDEXEVAL", NameMatch::Prefix},
    // credentials
    {"DBMS_CREDENTIAL"},
};

// What reads the same table in other databases: in every pluggable database of the container, and in every
// shard. Refused where "(" follows the name.
inline constexpr std::string_view kOtherDatabaseReaders[] = {"CONTAINERS", "SHARDS"};

// The views that read the server's files: the diagnostic repository's alert log, trace files, incidents
// and their records (V$DIAG_ALERT_EXT, V$DIAG_TRACE_FILE_CONTENTS, …), for one instance or all (GV$), by
// their public names or the views behind them (V_$), and the fixed tables under them.
inline constexpr OutsideName kServerFileViews[] = {
    {"V$DIAG_", NameMatch::Prefix},   {"GV$DIAG_", NameMatch::Prefix}, {"V_$DIAG_", NameMatch::Prefix},
    {"GV_$DIAG_", NameMatch::Prefix}, {"X$DIAG_", NameMatch::Prefix},  {"X$DBG", NameMatch::Prefix},
};
// Among them, the ones that read no file, as what follows "DIAG_": where the repository lies, the fixed list
// of critical errors, and the lists of its incidents and problems (numbers, times and error codes, not the
// files the incidents wrote). They are lists, as DBA_DIRECTORIES is.
inline constexpr std::string_view kDiagnosticLists[] = {"INFO", "CRITICAL_ERROR", "INCIDENT", "PROBLEM"};

// The XML parsers and readers. A document type declaration can name an outside URL the parser fetches,
// and a stylesheet or query can load other documents, so a statement that names one of them is refused when
// its literals or binds hold "DOCTYPE" (also split over a concatenation of literals) or load a document, or
// when it builds a text the statement's literals do not show as it is.
inline constexpr std::string_view kXmlParsers[] = {
    "XMLTYPE",  "EXTRACTVALUE", "XMLPARSE",     "EXISTSNODE",  "XMLQUERY",
    "XMLTABLE", "XMLEXISTS",    "XMLTRANSFORM", "DBMS_XMLDOM", "APEX_DATA_PARSER",
};

// The parsers of a text among them, called as functions (XMLTYPE.CREATEXML and the packages' members too;
// APEX_DATA_PARSER parses the XML file it is handed).
inline constexpr std::string_view kXmlTextParsers[] = {"XMLTYPE", "XMLPARSE", "DBMS_XMLDOM", "APEX_DATA_PARSER"};

// What turns XML into text, joining text nodes, sections and results: in a statement that parses text, what
// they give could be handed to the parser, unless one reads only what that one parse made.
inline constexpr std::string_view kXmlTextReaders[] = {
    "EXTRACTVALUE", "EXTRACT",      "XMLQUERY",   "XMLTABLE",   "XMLCAST",
    "XMLSERIALIZE", "GETSTRINGVAL", "GETCLOBVAL", "GETBLOBVAL", "XMLTRANSFORM",
};

// What builds a text that the statement's literals do not show as it is ("||" is looked for apart).
inline constexpr std::string_view kTextBuilders[] = {
    // joins
    "CONCAT",
    "LISTAGG",
    "XMLAGG",
    "SYS_CONNECT_BY_PATH",
    "WM_CONCAT",
    "LPAD",
    "RPAD",
    // characters by their codes or other forms
    "CHR",
    "NCHR",
    "UNISTR",
    "TO_SINGLE_BYTE",
    "TO_MULTI_BYTE",
    "COMPOSE",
    "DECOMPOSE",
    // substitutions
    "REPLACE",
    "TRANSLATE",
    "REGEXP_REPLACE",
    "REVERSE",
    // a date format's quoted text and month and day names, a number format's currency and numerals
    "TO_CHAR",
    "TO_NCHAR",
    // raw, hex and other encodings
    "HEXTORAW",
    "RAWTOHEX",
    "RAWTONHEX",
    "CONVERT",
    "UTL_RAW",
    "UTL_ENCODE",
    "UTL_I18N",
    "UTL_COMPRESS",
    "UTL_URL",
    // texts cut and reshaped by APEX (its splitters are allowed)
    "APEX_STRING",
};

}  // namespace qv::mcp
