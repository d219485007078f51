import { NotAvailableScreen } from "../app/not_available";

export default function ScreenshotEditorScreen() {
  return <NotAvailableScreen name="The screenshot editor" />;
}
