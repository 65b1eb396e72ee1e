import type { ReactNode } from "react";
import { isNativeShell } from "../../platform/bridge";
import { SidebarUpdateItem } from "./SidebarUpdateItem";

/** The update notice (desktop program only) and the way into the plugins marketplace the shell hands in. */
export function SidebarFooter({ plugins }: { plugins?: ReactNode }) {
  return (
    <div data-testid="sidebar-plugins-footer" className="space-y-1 px-2 py-1.5">
      {isNativeShell() ? <SidebarUpdateItem /> : null}
      {plugins}
    </div>
  );
}
