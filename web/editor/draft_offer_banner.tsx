// Edits kept from an earlier visit, offered under the header until the user restores or discards them.

import { History } from "lucide-react";

import { Button } from "../ui/button";
import { offerText } from "./draft";

export function DraftOfferBanner({
  exported,
  take,
  onRestore,
  onDiscard,
}: {
  exported: boolean;
  take: boolean;
  onRestore: () => void;
  onDiscard: () => void;
}) {
  const { title, description } = offerText(exported, take);
  return (
    <div role="region" aria-label={title} className="card-surface flex shrink-0 items-center gap-3 px-3 py-2" data-testid="draft-offer">
      <History className="size-4 shrink-0 text-primary" aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="text-[12.5px] font-medium">{title}</p>
        <p className="text-[12px] text-muted-foreground">{description}</p>
      </div>
      <Button size="sm" variant="ghost" onClick={onDiscard}>
        Discard
      </Button>
      <Button size="sm" variant="primary" onClick={onRestore}>
        Restore
      </Button>
    </div>
  );
}
