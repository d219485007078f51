import { NotAvailableScreen } from "../app/not_available";

export default function ScreenshotsScreen() {
  return <NotAvailableScreen name="The screenshots library" />;
}
