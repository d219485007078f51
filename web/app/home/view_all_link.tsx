import { ChevronRight } from "lucide-react";
import { Link } from "react-router";

import { Button } from "../../ui/button";

export function ViewAllLink({ to }: { to: string }) {
  return (
    <Button asChild variant="ghost" size="sm">
      <Link to={to}>
        View All
        <ChevronRight aria-hidden />
      </Link>
    </Button>
  );
}
