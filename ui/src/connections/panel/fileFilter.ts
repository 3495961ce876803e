// The file filter of the connection exchange dialogs.
export const FILE_FILTER = [{ name: "Quorvane connections", extensions: ["json"] }];
