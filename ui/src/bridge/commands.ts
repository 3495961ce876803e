// The application commands the page calls: for each name, the argument object
// the back end reads and the value it answers with. The only place a command's
// name and shapes are written; `invoke` takes nothing else, so a wrong name, a
// wrong or missing key, a value of the wrong type or a wrong use of an answer
// fails the type check. Keys and kinds are those the back end's command table
// decodes (text, booleans, whole numbers, records); a failure stays `unknown`
// (a text, or for write_text_file the record its caller reads).
import type { Connection } from "../connections/auth";
import type { ConnectionInput, InstallResult } from "../connections/records";
import type { ConnectionImportRow, ConnectionImportSummary } from "../connections/transfer/transferTexts";
import type { ClipboardFiles, DirEntry, PasteResult } from "../explorer/entries";
import type { SearchAnswer } from "../explorer/searchStatus";
import type { EditorSettings, FormatterSettings } from "../format/formatterSettings";
import type { ExportRequest, ExportResult } from "../export/exportText";
import type { RunRecord } from "../history/records";
import type { HistoryEntry } from "../history/historyText";
import type { ShellLayout } from "../layout/shellLayout";
import type { McpStatus } from "../mcp/records";
import type { QueryResult } from "../results/queryResult";
import type { RestoredSession, SavedSession, StoredParam } from "../session/types";
import type { Settings, Theme } from "../settings/records";
import { call } from "./transport";

/** list_connections: the whole connection book. */
export type ConnectionStore = { activeId: string | null; connections: Connection[] };

/**
 * read_text_file: the file's text, the encoding it was read in, and the stamp
 * of the version read (opaque; a save hands it back as `expected`).
 */
export type OpenedText = { text: string; encoding: string; stamp: string };

/** sso_login and sso_refresh: the user name the sign-in found. */
export type SignInResult = { username: string };

/** metadata_overview: a stored connection's catalog key, and whether the key has a catalog file. */
export type CatalogOverviewEntry = { connectionId: string; key: string | null; loaded: boolean };

/** Where a table catalog came from. */
export type MetadataSource = { connectionId: string; nickname: string; host: string; username: string; loadedAt: number };

/** What a connection's table catalog holds; `source` null: no catalog was ever loaded. */
export type MetadataStatus = { source: MetadataSource | null; tableCount: number; key: string | null };

/** One table of a catalog. */
export type TableMeta = { name: string; application: string; description: string };

/** One column of a catalog table; `sequence` is its position in the table. */
export type ColumnInfo = { name: string; dataType: string; description: string; sequence: number };

/** A command that takes no arguments. */
type None = Record<string, never>;
type Command<Args, Result> = { args: Args; result: Result };

export type Commands = {
  // Files
  read_text_file: Command<{ path: string }, OpenedText>;
  /** Answers the stamp of the file as written; with `expected`, a file that is no longer that version is left alone. */
  write_text_file: Command<{ path: string; contents: string; encoding: string; expected: string | null }, string>;
  // Terminal
  terminal_spawn: Command<{ cols: number; rows: number }, null>;
  terminal_write: Command<{ data: string }, null>;
  terminal_resize: Command<{ cols: number; rows: number }, null>;
  // Explorer: folders, file operations, the clipboard's file list, the watch and the file-name search
  list_dir: Command<{ path: string }, DirEntry[]>;
  create_file: Command<{ path: string }, null>;
  create_dir: Command<{ path: string }, null>;
  rename_path: Command<{ from: string; to: string }, null>;
  delete_path: Command<{ path: string; isDir: boolean }, null>;
  clipboard_files: Command<None, ClipboardFiles>;
  clipboard_copy_files: Command<{ paths: string[]; cut: boolean }, null>;
  paste_files: Command<{ destDir: string }, PasteResult>;
  watch_folder: Command<{ path: string }, null>;
  unwatch_folder: Command<None, null>;
  search_paths: Command<{ root: string; query: string; limit: number }, SearchAnswer>;
  invalidate_search_index: Command<None, null>;
  // Workspace: settings, layout, session and history
  load_settings: Command<None, Settings>;
  set_last_folder: Command<{ path?: string | null }, null>;
  set_theme: Command<{ theme: Theme }, null>;
  set_editor_settings: Command<{ editor: EditorSettings }, null>;
  set_formatter_settings: Command<{ formatter: FormatterSettings }, null>;
  load_shell_layout: Command<None, ShellLayout>;
  set_shell_layout: Command<{ layout: ShellLayout }, null>;
  load_session: Command<None, RestoredSession>;
  save_session: Command<{ session: SavedSession }, null>;
  save_tab_buffer: Command<{ id: string; text: string; essential: boolean }, null>;
  delete_tab_buffer: Command<{ id: string }, null>;
  history_list: Command<None, HistoryEntry[]>;
  history_record: Command<{ record: RunRecord }, HistoryEntry[]>;
  history_set_pinned: Command<{ id: string; pinned: boolean }, HistoryEntry[]>;
  history_delete: Command<{ id: string }, HistoryEntry[]>;
  history_clear: Command<None, HistoryEntry[]>;
  // Connections
  list_connections: Command<None, ConnectionStore>;
  create_connection: Command<{ input: ConnectionInput }, Connection>;
  update_connection: Command<{ id: string; input: ConnectionInput }, Connection>;
  delete_connection: Command<{ id: string }, null>;
  set_active_connection: Command<{ id: string }, null>;
  export_connections: Command<{ ids: string[]; path: string }, number>;
  preview_connection_import: Command<{ path: string }, ConnectionImportRow[]>;
  import_connections: Command<{ path: string }, ConnectionImportSummary>;
  check_atp_connection: Command<{ connectionId?: string | null }, null>;
  check_oic_connection: Command<{ connectionId?: string | null }, null>;
  // Queries, the report objects and sign-in
  execute_sql: Command<
    { sql: string; params: StoredParam[]; offset?: number | null; pageSize?: number | null; connectionId?: string | null },
    QueryResult
  >;
  ensure_velisto_objects: Command<{ connectionId?: string | null }, InstallResult>;
  sso_login: Command<{ connectionId: string }, SignInResult>;
  sso_refresh: Command<{ connectionId: string }, SignInResult>;
  // Table catalog
  load_metadata: Command<{ connectionId?: string | null }, MetadataStatus>;
  metadata_overview: Command<None, CatalogOverviewEntry[]>;
  metadata_status: Command<{ connectionId?: string | null }, MetadataStatus | null>;
  metadata_tables: Command<{ connectionId?: string | null; prefix: string; limit?: number | null }, TableMeta[]>;
  metadata_columns: Command<{ connectionId?: string | null; table: string }, ColumnInfo[]>;
  // Export (progress arrives as the event export://progress)
  export_query: Command<{ request: ExportRequest }, ExportResult>;
  cancel_export: Command<None, null>;
  reveal_in_folder: Command<{ path: string }, null>;
  // MCP server
  mcp_status: Command<None, McpStatus>;
  mcp_set_enabled: Command<{ enabled: boolean }, McpStatus>;
  mcp_set_port: Command<{ port: number }, McpStatus>;
  mcp_regenerate_token: Command<None, McpStatus>;
  report_connection_status: Command<{ connectionId: string; status: string }, null>;
  reported_connection_statuses: Command<None, { connectionId: string; status: string }[]>;
  // What this start tells the person (answered once the keyring is checked)
  start_notices: Command<None, { kind: string; detail: string }[] | null>;
};

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandResult<C extends CommandName> = Commands[C]["result"];
type CommandWithoutArgs = { [C in CommandName]: None extends CommandArgs<C> ? C : never }[CommandName];

/** Calls an application command; rejects with the back end's error value. */
export function invoke<C extends CommandWithoutArgs>(cmd: C): Promise<CommandResult<C>>;
export function invoke<C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandResult<C>>;
export function invoke(cmd: CommandName, args: Record<string, unknown> = {}): Promise<unknown> {
  return call(cmd, args);
}
