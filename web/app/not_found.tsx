import { Compass } from "lucide-react";
import { Link } from "react-router";

import { Button } from "../ui/button";
import { EmptyState } from "../ui/empty_state";

export default function NotFoundScreen() {
  return (
    <EmptyState
      className="h-full"
      icon={<Compass />}
      title="Page not found"
      description="This view doesn't exist."
      action={
        <Button asChild variant="primary">
          <Link to="/">Go Home</Link>
        </Button>
      }
    />
  );
}
