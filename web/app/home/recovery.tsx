// Recordings an unexpected exit left unfinished: recover them into the library or discard them.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { LifeBuoy, Trash2 } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "react-router";

import { api } from "../../data/commands";
import { formatBytes, formatDateTime } from "../../data/format";
import { notice, showErrorToast } from "../../data/notices";
import { useRecoverableSessions } from "../../data/queries";
import { queryKeys } from "../../data/query_keys";
import type { RecoverableSession } from "../../data/types";
import { IconBadge } from "../../ui/badge";
import { Button } from "../../ui/button";
import { ConfirmDialog } from "../../ui/dialog";

export function RecoverableSessionRow({ session }: { session: RecoverableSession }) {
  const client = useQueryClient();
  const navigate = useNavigate();
  const [confirming, setConfirming] = useState(false);

  const refresh = () => {
    for (const queryKey of [queryKeys.recoverable, queryKeys.appStatus, queryKeys.recordingsRoot, queryKeys.storage]) {
      void client.invalidateQueries({ queryKey });
    }
  };
  const recover = useMutation({
    mutationFn: () => api.recoverSession(session.session_id),
    onSuccess: (recording) => {
      refresh();
      notice.success("Recording recovered", { description: recording.title });
      void navigate(`/recordings/${encodeURIComponent(recording.id)}`);
    },
    onError: (error) => showErrorToast(error, "Couldn't recover the recording"),
  });
  const discard = useMutation({
    mutationFn: () => api.discardSession(session.session_id),
    onSuccess: () => {
      setConfirming(false);
      refresh();
      notice.success("Temporary recording data moved to Trash");
    },
    onError: (error) => showErrorToast(error, "Couldn't delete the temporary data"),
  });
  const busy = recover.isPending || discard.isPending;
  const size = formatBytes(session.file_size);

  return (
    <section
      aria-label="Unfinished recording"
      className="flex flex-wrap items-center gap-3 rounded-2xl border border-warning/25 bg-warning-soft px-4 py-3"
    >
      <IconBadge tone="orange" size="md">
        <LifeBuoy />
      </IconBadge>
      <div className="min-w-0 flex-1">
        <p className="text-[13px] font-semibold">An unfinished recording was found.</p>
        <p className="selectable tabular truncate text-[12px] text-muted-foreground">
          {session.source_label} · Started {formatDateTime(session.started_at)} · {size}
        </p>
      </div>
      <div className="flex items-center gap-2">
        <Button variant="danger-ghost" size="sm" disabled={busy} onClick={() => setConfirming(true)}>
          <Trash2 aria-hidden /> Delete…
        </Button>
        <Button variant="primary" size="sm" disabled={busy} loading={recover.isPending} onClick={() => recover.mutate()}>
          Recover
        </Button>
      </div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Delete unfinished recording?"
        description={`This moves the temporary data for “${session.source_label}” (${size}) to the Trash. You won’t be able to recover it from kovane capture afterwards.`}
        confirmLabel="Move to Trash"
        loading={discard.isPending}
        onConfirm={() => discard.mutate()}
      />
    </section>
  );
}

export function RecoveryBanner() {
  const { data: sessions } = useRecoverableSessions();
  if (!sessions || sessions.length === 0) return null;
  return (
    <section aria-label="Recoverable recordings" className="flex flex-col gap-2">
      {sessions.map((session) => (
        <RecoverableSessionRow key={session.session_id} session={session} />
      ))}
    </section>
  );
}
