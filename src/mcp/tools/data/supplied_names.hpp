// mcp/tools/data/supplied_names.hpp — the namespaces the database ships, as tables: the schemas that own
// its packages and types, the names of its packages, and the short list of their members that a query may
// call because they only read. No list of what can act outside is ever complete, so a call into these
// namespaces runs only when its member is listed here; a package of the application (Fusion's, a
// customer's) is named by none of them and is not judged by name.
#pragma once
#include <cstdint>
#include <string_view>

#include "mcp/tools/data/outside_names.hpp"

namespace qv::mcp {

// The schemas the database and its options create. A call of a function or type they own, and of any
// member of a package they own, is judged by `kReadOnlyMembers`; a table or view they own stays readable.
inline constexpr OutsideName kSuppliedSchemas[] = {
    {"SYS"},
    {"SYSTEM"},
    {"PUBLIC"},
    {"XDB"},
    {"MDSYS"},
    {"MDDATA"},
    {"CTXSYS"},
    {"ORDSYS"},
    {"ORDPLUGINS"},
    {"ORDDATA"},
    {"SI_INFORMTN_SCHEMA"},
    {"OLAPSYS"},
    {"LBACSYS"},
    {"WMSYS"},
    {"DVSYS"},
    {"DVF"},
    {"AUDSYS"},
    {"OJVMSYS"},
    {"OUTLN"},
    {"DBSNMP"},
    {"APPQOSSYS"},
    {"GSMADMIN_INTERNAL"},
    {"DBSFWUSER"},
    {"GGSYS"},
    {"REMOTE_SCHEDULER_AGENT"},
    {"RQSYS"},  // the R and Python script engines
    {"PYQSYS"},
    {"ORDS_METADATA"},  // ORDS, its REST services and their security
    {"ORDS_PUBLIC_USER"},
    {"FLOWS_FILES"},
    {"APEX_PUBLIC_USER"},
    {"APEX_REST_PUBLIC_USER"},
    {"APEX_LISTENER"},
    {"C##CLOUD$SERVICE"},  // the cloud packages of an Autonomous Database
    {"C##ADP$SERVICE"},    // and its data tools
    // the other schemas the database creates and maintains itself (19c to 23ai): administrative users,
    // sharding, Label Security's and Real Application Security's, the Identity Code Package of earlier releases
    {"ANONYMOUS"},
    {"DIP"},
    {"ORACLE_OCM"},
    {"SYS$UMF"},
    {"SYSBACKUP"},
    {"SYSDG"},
    {"SYSKM"},
    {"SYSRAC"},
    {"XS$NULL"},
    {"GSMCATUSER"},
    {"GSMUSER"},
    {"GSMROOTUSER"},
    {"GGSHAREDCAP"},
    {"DGPDB_INT"},
    {"BAASSYS"},
    {"AVTUNE_PKG_USER"},
    {"MGDSYS"},
    {"APEX_", NameMatch::Numbered},  // APEX's schema of each release: APEX_240100
    {"FLOWS_", NameMatch::Numbered},
};

// The packages and types the database ships, named without their schema (through public synonyms).
inline constexpr OutsideName kSuppliedPackages[] = {
    {"DBMS_", NameMatch::Prefix},
    {"UTL_", NameMatch::Prefix},
    {"SDO_", NameMatch::Prefix},  // Spatial, its GML and KML readers among them
    {"CTX_", NameMatch::Prefix},  // Oracle Text
    {"APEX_", NameMatch::Prefix},
    {"WWV_", NameMatch::Prefix},  // APEX's own packages behind its public ones
    {"HTMLDB_", NameMatch::Prefix},
    {"OLAP_", NameMatch::Prefix},
    {"CWM2_", NameMatch::Prefix},  // the OLAP catalog
    {"ORD_", NameMatch::Prefix},   // Multimedia
    {"ORDDOC"},
    {"ORDIMAGE", NameMatch::Prefix},
    {"ORDAUDIO"},
    {"ORDVIDEO"},
    {"ORDSOURCE"},
    {"ORDDICOM"},
    {"SEM_", NameMatch::Prefix},  // RDF graphs
    {"RDF_", NameMatch::Prefix},
    {"OWA"},  // the PL/SQL web toolkit
    {"OWA_", NameMatch::Prefix},
    {"HTP"},
    {"HTF"},
    {"WPG_DOCLOAD"},
    {"XDB_", NameMatch::Prefix},
    {"XMLDOM"},  // the former names of DBMS_XMLDOM, DBMS_XMLPARSER, DBMS_XSLPROCESSOR and DBMS_XMLQUERY
    {"XMLPARSER"},
    {"XSLPROCESSOR"},
    {"XMLGEN"},
    {"URIFACTORY"},
    {"SQLJUTL", NameMatch::Prefix},
    {"JAVA_XA"},
    // the public names of ORDS's packages (ORDS_METADATA owns them)
    {"ORDS"},
    {"ORDS_", NameMatch::Prefix},  // ORDS_ADMIN, ORDS_EXPORT, ORDS_EXPORT_ADMIN, ORDS_SECURITY, …
    {"OAUTH"},
    {"OAUTH_ADMIN"},
    // the public names of other options' packages: Real Application Security, Label Security, the Identity
    // Code Package (its categories are refreshed from a URL), external procedures' debugging, stored outlines
    {"XS_ACL"},
    {"XS_ADMIN_UTIL"},
    {"XS_DATA_SECURITY"},
    {"XS_DATA_SECURITY_UTIL"},
    {"XS_DIAG"},
    {"XS_MTCACHE"},
    {"XS_NAMESPACE"},
    {"XS_PRINCIPAL"},
    {"XS_SECURITY_CLASS"},
    {"SA_AUDIT_ADMIN"},
    {"SA_COMPONENTS"},
    {"SA_LABEL_ADMIN"},
    {"SA_POLICY_ADMIN"},
    {"SA_SESSION"},
    {"SA_SYSDBA"},
    {"SA_USER_ADMIN"},
    {"SA_UTL"},
    {"MGD_ID"},
    {"MGD_ID_UTL"},
    {"DEBUG_EXTPROC"},
    {"OUTLN_PKG"},
    {"OUTLN_EDIT_PKG"},
};

// Which argument rule an allowed member's call must keep.
enum class ArgumentRule : std::uint8_t {
    None,
    PlanDisplay,      // DBMS_XPLAN's displays paste their table name and filter into the query they run
    CursorDisplay,    // DISPLAY_CURSOR pastes the statement's id into the query it runs on the cursor cache
    NoStoredProfile,  // APEX_DATA_PARSER.PARSE stores the file's profile in an APEX collection when asked to
    DefinitionRead,   // DBMS_METADATA's DDL reads load a stylesheet named by their transform
};

// A member that only reads: `package` "" for a function or type a supplied schema owns itself.
struct ReadOnlyMember {
    std::string_view package;
    std::string_view member;
    ArgumentRule rule = ArgumentRule::None;
};

// The members of the supplied namespaces a query may call, each judged to read only what the query's
// own session may read and to change nothing that outlives the call.
inline constexpr ReadOnlyMember kReadOnlyMembers[] = {
    // LOB reads: the length, a piece, a position, a comparison (no file or load functions)
    {"DBMS_LOB", "GETLENGTH"},
    {"DBMS_LOB", "SUBSTR"},
    {"DBMS_LOB", "INSTR"},
    {"DBMS_LOB", "COMPARE"},
    {"DBMS_LOB", "GETCHUNKSIZE"},
    {"DBMS_LOB", "ISTEMPORARY"},
    // execution plans: the plan table's and the cursor cache's displays
    {"DBMS_XPLAN", "DISPLAY", ArgumentRule::PlanDisplay},
    {"DBMS_XPLAN", "DISPLAY_PLAN", ArgumentRule::PlanDisplay},
    {"DBMS_XPLAN", "DISPLAY_CURSOR", ArgumentRule::CursorDisplay},
    // object definitions as DDL, read with the session's rights (no transform but DDL itself)
    {"DBMS_METADATA", "GET_DDL", ArgumentRule::DefinitionRead},
    {"DBMS_METADATA", "GET_DEPENDENT_DDL", ArgumentRule::DefinitionRead},
    {"DBMS_METADATA", "GET_GRANTED_DDL", ArgumentRule::DefinitionRead},
    // numbers and texts computed from the arguments alone
    {"DBMS_RANDOM", "VALUE"},  // the generator's state lives in the session only
    {"DBMS_RANDOM", "STRING"},
    {"DBMS_RANDOM", "NORMAL"},
    {"DBMS_UTILITY", "GET_HASH_VALUE"},
    {"DBMS_UTILITY", "GET_TIME"},
    {"UTL_RAW", "CAST_TO_VARCHAR2"},
    {"UTL_RAW", "CAST_TO_NVARCHAR2"},
    {"UTL_RAW", "CAST_TO_RAW"},
    {"UTL_RAW", "CAST_TO_NUMBER"},
    {"UTL_RAW", "CAST_FROM_NUMBER"},
    {"UTL_RAW", "CAST_TO_BINARY_INTEGER"},
    {"UTL_RAW", "CAST_FROM_BINARY_INTEGER"},
    {"UTL_RAW", "CONVERT"},
    {"UTL_RAW", "LENGTH"},
    {"UTL_RAW", "SUBSTR"},
    {"UTL_ENCODE", "BASE64_ENCODE"},
    {"UTL_ENCODE", "BASE64_DECODE"},
    {"UTL_I18N", "RAW_TO_CHAR"},
    {"UTL_I18N", "STRING_TO_RAW"},
    {"UTL_MATCH", "EDIT_DISTANCE"},
    {"UTL_MATCH", "EDIT_DISTANCE_SIMILARITY"},
    {"UTL_MATCH", "JARO_WINKLER"},
    {"UTL_MATCH", "JARO_WINKLER_SIMILARITY"},
    // rows of an uploaded file held in a BLOB (its XML is judged as any parsed XML)
    {"APEX_DATA_PARSER", "PARSE", ArgumentRule::NoStoredProfile},
    // types a supplied schema owns: XML (judged as any parsed XML) and lists of values
    {"", "XMLTYPE"},
    {"XMLTYPE", "CREATEXML"},
    {"", "ODCIVARCHAR2LIST"},
    {"", "ODCINUMBERLIST"},
    {"", "ODCIDATELIST"},
    {"", "DBMS_DEBUG_VC2COLL"},
    // APEX_STRING's splitters: the pieces of a text as rows, nothing kept (the package counts as building
    // text for the XML rule, as its formatters do)
    {"APEX_STRING", "SPLIT"},
    {"APEX_STRING", "SPLIT_NUMBERS"},
    {"APEX_STRING", "SPLIT_CLOBS"},
};

}  // namespace qv::mcp
