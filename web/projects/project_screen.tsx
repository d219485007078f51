import { NotAvailableScreen } from "../app/not_available";

export default function ProjectScreen() {
  return <NotAvailableScreen name="The project screen" />;
}
