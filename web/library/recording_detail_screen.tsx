import { NotAvailableScreen } from "../app/not_available";

export default function RecordingDetailScreen() {
  return <NotAvailableScreen name="The recording detail" />;
}
