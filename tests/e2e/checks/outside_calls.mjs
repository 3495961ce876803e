// Statements the read-only gate refuses because they could act outside the database: one of each family,
// quoted or with a schema, and the refusal's text that names what was found. Sent through run_sql and
// atp_run_sql, none may reach the stand-in.
const ONLY = "only SELECT (or WITH … SELECT) statements are allowed; ";
const acts = (name) => `${ONLY}${name} can act outside the query`;

export const OUTSIDE_CALLS = [
  ["select httpuritype('http://198.51.100.1/x').getclob() from dual", acts("HTTPURITYPE")],
  ["select sys.uritype.createuri('http://198.51.100.1/x').getclob() from dual", acts("URITYPE")],
  ["select \"C##CLOUD\".\"DBMS_CLOUD\".get_object('c', 'https://198.51.100.1/o') from dual", acts("DBMS_CLOUD")],
  ["select apex_web_service.make_rest_request('https://198.51.100.1/', 'GET') from dual", acts("APEX_WEB_SERVICE")],
  ["select dbms_xmlgen.getxml('select utl_' || 'http.request(''http://198.51.100.1/'') from dual') from dual",
    acts("DBMS_XMLGEN")],
  ["select extractvalue(xmltype('<!DOCTYPE r SYSTEM \"http://198.51.100.1/\"><r/>'), '/r') from dual",
    `${ONLY}EXTRACTVALUE of a text holding <!DOCTYPE can act outside the query`],
  ["select dbms_java.longname('x') from dual", acts("DBMS_JAVA")],
  ["select dbms_lock.sleep(5) from dual", acts("DBMS_LOCK")],
  ["select dbms_lob.getlength(bfilename('DATA_PUMP_DIR', 'x.log')) from dual", acts("BFILENAME")],
  ["select * from employees@remote_db", `${ONLY}a database link (\`@\`) reads another database`],
  ["select 1 from dual\u2028/\u2028delete from t", "only one statement per call — remove the `/` line"],
];
