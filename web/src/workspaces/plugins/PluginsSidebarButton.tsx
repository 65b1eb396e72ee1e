import { LayoutGrid } from "lucide-react";
import { Button } from "../../platform/ui/Button";

/** The sidebar footer's way into the plugins marketplace. */
export function PluginsSidebarButton({ onClick }: { onClick: () => void }) {
  return (
    <Button variant="ghost" size="sm" data-testid="sidebar-plugins-button" className="w-full justify-start" onClick={onClick}>
      <LayoutGrid className="h-4 w-4" aria-hidden="true" />
      Plugins
    </Button>
  );
}
