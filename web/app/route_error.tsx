// What a route shows in place of its screen when the screen's module fails to load or the screen
// fails to render: the frame around it, and with it the live events, stays.

import { House } from "lucide-react";
import { Link, useRouteError } from "react-router";

import { ErrorPanel } from "../data/error_panel";
import { Button } from "../ui/button";

export function RouteError() {
  const error = useRouteError();
  return (
    <div className="flex h-full min-h-[320px] flex-col items-center justify-center gap-4 p-8">
      <ErrorPanel className="w-full max-w-[28rem]" error={error} />
      <Button asChild variant="primary">
        <Link to="/">
          <House aria-hidden />
          Go Home
        </Link>
      </Button>
    </div>
  );
}
