import { NotAvailableScreen } from "../app/not_available";

export default function SettingsScreen() {
  return <NotAvailableScreen name="Settings" />;
}
