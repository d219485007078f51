// Notices: small transient messages at the bottom right. Errors stay until closed.

import type { ReactElement, ReactNode } from "react";
import { toast } from "sonner";

import { errorDescription, presentError } from "./error_presentation";

export interface NoticeOptions {
  description?: ReactNode;
  duration?: number;
  action?: { label: string; onClick: () => void };
  id?: string | number;
}

// The notice that stays while a scrolling capture runs.
export const scrollNoticeId = "scroll-capture";

const durations = { success: 4000, info: 4000, warning: 7000, error: Number.POSITIVE_INFINITY };

function show(kind: keyof typeof durations, title: ReactNode, options: NoticeOptions = {}) {
  return toast[kind](title, {
    description: options.description,
    duration: options.duration ?? durations[kind],
    action: options.action,
    id: options.id,
  });
}

export const notice = {
  success: (title: ReactNode, options?: NoticeOptions) => show("success", title, options),
  info: (title: ReactNode, options?: NoticeOptions) => show("info", title, options),
  warning: (title: ReactNode, options?: NoticeOptions) => show("warning", title, options),
  error: (title: ReactNode, options?: NoticeOptions) => show("error", title, options),
  custom: (render: (id: string | number) => ReactElement, options: { duration?: number; id?: string | number } = {}) =>
    toast.custom((id) => render(id), { duration: options.duration ?? durations.info, id: options.id }),
  dismiss: (id?: string | number) => toast.dismiss(id),
};

// A failed user action; a cancelled one is never reported.
export function showErrorToast(value: unknown, title?: string): void {
  const presented = presentError(value);
  if (presented.error.code === "Cancelled") return;
  notice.error(title ?? presented.title, { description: errorDescription(presented) });
}
