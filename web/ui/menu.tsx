import { DropdownMenu } from "radix-ui";
import type { ReactNode } from "react";

import { cn } from "./cn";

export const Menu = DropdownMenu.Root;
export const MenuTrigger = DropdownMenu.Trigger;

export function MenuContent({
  sideOffset = 4,
  align,
  className,
  onCloseAutoFocus,
  children,
}: {
  sideOffset?: number;
  align?: "start" | "center" | "end";
  className?: string;
  onCloseAutoFocus?: (event: Event) => void;
  children?: ReactNode;
}) {
  return (
    <DropdownMenu.Portal>
      <DropdownMenu.Content
        sideOffset={sideOffset}
        align={align}
        onCloseAutoFocus={onCloseAutoFocus}
        className={cn(
          "z-50 min-w-[180px] rounded-xl border border-border-strong bg-popover p-1 shadow-pop backdrop-blur-xl animate-pop-in",
          className,
        )}
      >
        {children}
      </DropdownMenu.Content>
    </DropdownMenu.Portal>
  );
}

export function MenuItem({
  destructive = false,
  disabled,
  onSelect,
  className,
  children,
}: {
  destructive?: boolean;
  disabled?: boolean;
  onSelect?: (event: Event) => void;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <DropdownMenu.Item
      disabled={disabled}
      onSelect={onSelect}
      className={cn(
        "flex h-7 items-center gap-2 rounded-md px-2 text-[12.5px] outline-none [&_svg]:size-3.5 data-[disabled]:opacity-45",
        destructive
          ? "text-danger data-[highlighted]:bg-danger data-[highlighted]:text-danger-foreground"
          : "data-[highlighted]:bg-primary data-[highlighted]:text-primary-foreground",
        className,
      )}
    >
      {children}
    </DropdownMenu.Item>
  );
}

export function MenuSeparator({ className }: { className?: string }) {
  return <DropdownMenu.Separator className={cn("my-1 h-px bg-border-strong", className)} />;
}

export function MenuLabel({ className, children }: { className?: string; children?: ReactNode }) {
  return (
    <DropdownMenu.Label className={cn("px-2 py-1 text-[11px] font-medium text-muted-foreground", className)}>
      {children}
    </DropdownMenu.Label>
  );
}
