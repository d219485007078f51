import { NotAvailableScreen } from "../app/not_available";

export default function OnboardingScreen() {
  return <NotAvailableScreen name="Onboarding" offerHome={false} />;
}
