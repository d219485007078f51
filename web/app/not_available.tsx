// What a screen that this build does not have yet shows in its place.

import { Construction, House } from "lucide-react";
import { Link } from "react-router";

import { Button } from "../ui/button";
import { EmptyState } from "../ui/empty_state";

export function NotAvailableScreen({ name, offerHome = true }: { name: string; offerHome?: boolean }) {
  return (
    <EmptyState
      className="h-full min-h-[320px]"
      icon={<Construction />}
      title="Not available yet"
      description={`${name} is not available in this build of kovane capture yet.`}
      action={
        offerHome && (
          <Button asChild variant="primary">
            <Link to="/">
              <House aria-hidden />
              Go Home
            </Link>
          </Button>
        )
      }
    />
  );
}
