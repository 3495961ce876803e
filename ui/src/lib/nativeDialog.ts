// The answer of a native dialog (a folder, a file to open or to save): null
// when the person cancelled it, and also when it failed, which, unlike a
// cancel, the person is told about. Answered, it gives the page's keyboard
// back where it was before (the window gives it to whatever the click that
// opened the dialog had focused).
import { errorText } from "../bridge";
import { takeKeyboard } from "../editor/keyboardReturn";
import { notify } from "./toasts";

export const DIALOG_FAILED = "Couldn't open the dialog";

export async function nativeChoice<T>(open: () => Promise<T | null>): Promise<T | null> {
  const keyboard = takeKeyboard();
  try {
    return await open();
  } catch (e) {
    notify({ kind: "error", title: DIALOG_FAILED, description: errorText(e) });
    return null;
  } finally {
    keyboard.giveBack();
  }
}
