import { NotAvailableScreen } from "../app/not_available";

export default function RecorderScreen() {
  return <NotAvailableScreen name="The recorder" />;
}
