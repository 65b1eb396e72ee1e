// The CRM's four tabs.
import { cn } from "../../platform/ui/cn";

export const SALES_TABS = [
  { id: "contacts", label: "Contacts" },
  { id: "companies", label: "Companies" },
  { id: "forecast", label: "Forecast" },
  { id: "tasks", label: "Tasks" },
] as const;

export type SalesTabId = (typeof SALES_TABS)[number]["id"];

export function SalesTabs({ value, onChange }: { value: SalesTabId; onChange(tab: SalesTabId): void }) {
  return (
    <div role="tablist" aria-label="Sales sections" className="mb-5 flex gap-1 border-b border-border">
      {SALES_TABS.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          data-testid={`sales-tab-${tab.id}`}
          aria-selected={tab.id === value}
          className={cn(
            "-mb-px border-b-2 border-transparent px-3 py-2 text-sm text-muted-foreground hover:text-foreground",
            tab.id === value && "border-primary font-medium text-foreground",
          )}
          onClick={() => onChange(tab.id)}
        >
          {tab.label}
        </button>
      ))}
    </div>
  );
}
