// The countdown before a recording starts, over the whole window.

import { AlertDialog } from "radix-ui";

import { Button } from "../ui/button";
import { Keycap } from "../ui/keycap";
import { countdownText } from "./start_checks";

const radius = 88;
const circumference = 2 * Math.PI * radius;

export function CountdownOverlay({
  remaining,
  total,
  onCancel,
}: {
  remaining: number;
  total: number;
  onCancel: () => void;
}) {
  const shown = total > 0 ? remaining / total : 0;
  return (
    <AlertDialog.Root open onOpenChange={(open) => !open && onCancel()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/55 backdrop-blur-md animate-fade-in" />
        <AlertDialog.Content
          aria-label="Recording countdown"
          className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-6 text-white outline-none"
        >
          <AlertDialog.Title className="sr-only">Recording countdown</AlertDialog.Title>
          <div className="relative size-[220px]">
            <svg viewBox="0 0 200 200" className="size-full -rotate-90" aria-hidden>
              <circle cx="100" cy="100" r={radius} fill="none" stroke="rgb(255 255 255 / 0.18)" strokeWidth="6" />
              <circle
                cx="100"
                cy="100"
                r={radius}
                fill="none"
                stroke="white"
                strokeWidth="6"
                strokeLinecap="round"
                strokeDasharray={circumference}
                strokeDashoffset={circumference * (1 - shown)}
                style={{ transition: "stroke-dashoffset 900ms linear" }}
              />
            </svg>
            <span key={remaining} className="tabular absolute inset-0 flex animate-pop-in items-center justify-center text-[88px] font-semibold">
              {remaining}
            </span>
          </div>
          <AlertDialog.Description aria-live="assertive" className="text-[17px] font-medium">
            {countdownText(remaining)}
          </AlertDialog.Description>
          <AlertDialog.Cancel asChild>
            <Button size="lg" variant="secondary">
              Cancel <Keycap>Esc</Keycap>
            </Button>
          </AlertDialog.Cancel>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
