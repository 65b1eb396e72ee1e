import { cn } from "../../platform/ui/cn";

/** The look of one conversation row, highlighted while it is open. */
export function rowClass(active: boolean): string {
  return cn(
    "group flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm",
    active ? "bg-accent font-medium text-accent-foreground" : "text-muted-foreground hover:bg-accent/60 hover:text-foreground",
  );
}
