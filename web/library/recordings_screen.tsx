import { NotAvailableScreen } from "../app/not_available";

export default function RecordingsScreen() {
  return <NotAvailableScreen name="The recordings library" />;
}
