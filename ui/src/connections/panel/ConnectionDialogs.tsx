// Mounts whichever connection dialog the panel opened.
import { ConnectionEditor } from "../edit/ConnectionEditor";
import { ExportDialog } from "../transfer/ExportDialog";
import { ImportDialog } from "../transfer/ImportDialog";
import { ConnectionWizard } from "../wizard/ConnectionWizard";
import { closeDialog, useOpenDialog } from "./dialogs";

export function ConnectionDialogs() {
  const d = useOpenDialog();
  if (!d) return null;
  switch (d.kind) {
    case "wizard":
      return <ConnectionWizard onClose={closeDialog} />;
    case "edit":
      return <ConnectionEditor key={d.id} id={d.id} page={d.page} onClose={closeDialog} />;
    case "import":
      return <ImportDialog path={d.path} onClose={closeDialog} />;
    case "export":
      return <ExportDialog onClose={closeDialog} />;
  }
}
