// An inline failure: title, the host's sentence, guidance and the buttons that can help.

import { Link } from "react-router";

import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { api } from "./commands";
import { presentError } from "./error_presentation";
import { shownOf } from "./queries";

export function ErrorPanel({
  error,
  onRetry,
  onDismiss,
  compact = false,
  className,
}: {
  error: unknown;
  onRetry?: () => void;
  onDismiss?: () => void;
  compact?: boolean;
  className?: string;
}) {
  const presented = presentError(error);
  const { action } = presented;
  const message = presented.error.message;
  const hasButtons = !!action || !!onRetry || !!onDismiss;
  return (
    <div
      role="alert"
      className={cn(
        "rounded-xl border border-danger/25 bg-danger-soft text-[12.5px]",
        compact ? "px-3 py-2.5" : "px-4 py-3.5",
        className,
      )}
    >
      <p className="font-semibold text-foreground">{presented.title}</p>
      {message !== "" && message !== presented.title && (
        <p className="selectable mt-1 text-foreground">{message}</p>
      )}
      {presented.guidance !== "" && <p className="mt-1 text-muted-foreground">{presented.guidance}</p>}
      {hasButtons && (
        <div className={cn("flex flex-wrap items-center gap-2", compact ? "mt-2" : "mt-3")}>
          {action?.kind === "permission" && (
            <Button
              variant="primary"
              size="sm"
              onClick={() => void api.openPrivacySettings(action.permission).catch(() => undefined)}
            >
              Open Settings
            </Button>
          )}
          {action?.kind === "route" && (
            <Button asChild size="sm">
              <Link to={action.path}>{action.label}</Link>
            </Button>
          )}
          {onRetry && (
            <Button size="sm" onClick={onRetry}>
              Try Again
            </Button>
          )}
          {onDismiss && (
            <Button size="sm" variant="ghost" onClick={onDismiss}>
              Dismiss
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

// A refresh that failed while the screen keeps what it had loaded: said beside it, with a retry.
export function RefreshError({
  query,
  className,
}: {
  query: { data: unknown; isError: boolean; error: unknown; refetch: () => unknown };
  className?: string;
}) {
  const shown = shownOf(query);
  if (shown.state !== "loaded" || shown.refetchError == null) return null;
  return <ErrorPanel compact className={className} error={shown.refetchError} onRetry={() => void query.refetch()} />;
}
