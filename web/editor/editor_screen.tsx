import { NotAvailableScreen } from "../app/not_available";

export default function EditorScreen() {
  return <NotAvailableScreen name="The video editor" />;
}
