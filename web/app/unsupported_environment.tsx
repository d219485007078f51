import { MonitorOff } from "lucide-react";

import { AppLogo } from "../ui/app_logo";

export function UnsupportedEnvironment() {
  return (
    <div className="content-bg flex h-full items-center justify-center p-8">
      <div className="card-surface w-full max-w-[28rem] p-8 text-center">
        <div className="flex justify-center">
          <AppLogo size={48} />
        </div>
        <p className="mt-5 flex items-center justify-center gap-1.5 text-[12px] font-medium tracking-wide text-danger uppercase">
          <MonitorOff className="size-4" aria-hidden />
          Unsupported environment
        </p>
        <h1 className="mt-2 text-[22px] font-semibold">kovane capture must run as the desktop app</h1>
        <p className="mt-2 text-[13px] text-muted-foreground">
          This interface talks directly to the native recording engine and can't work in a web browser. Start
          the <code className="selectable rounded bg-muted px-1 py-0.5 font-mono">kovane-capture</code> program on this
          computer, or run{" "}
          <code className="selectable rounded bg-muted px-1 py-0.5 font-mono">make run</code> during development.
        </p>
      </div>
    </div>
  );
}
