// The sales workspace: the community's contacts, companies, forecast and tasks, for the roles the
// CRM is meant for. The gate only chooses what the page offers; the directory decides what each
// caller may read and change.
import { useMemo, useState } from "react";
import type { ServiceConfig } from "../../platform/serviceConfig";
import { CatalogPage } from "../boards/CatalogPage";
import { CompaniesTab } from "./CompaniesTab";
import { ContactsTab } from "./ContactsTab";
import { ForecastTab } from "./ForecastTab";
import type { SalesCaller, SalesConfig } from "./hooks";
import { canUseSales } from "./model";
import { SalesTabs, type SalesTabId } from "./SalesTabs";
import { TasksTab } from "./TasksTab";

export interface SalesPageProps {
  config: SalesConfig | ServiceConfig | null;
  /** The member's effective role. */
  role: string;
  pubkey?: string | null;
}

const TEST_ID = "sales-page-content";

function SalesGate() {
  return (
    <CatalogPage testId={TEST_ID} title="Sales" description="Community-scoped CRM for admin, builder, and sales roles.">
      <p className="text-sm text-muted-foreground">
        Switch to <strong className="text-foreground">builder</strong> or <strong className="text-foreground">sales</strong> to use the native Sales workspace.
      </p>
    </CatalogPage>
  );
}

export function SalesPage({ config, role, pubkey }: SalesPageProps) {
  const [tab, setTab] = useState<SalesTabId>("contacts");
  const [contactId, setContactId] = useState<string | null>(null);
  const [companyId, setCompanyId] = useState<string | null>(null);
  const caller = useMemo<SalesCaller>(() => ({ config, role, pubkey }), [config, role, pubkey]);
  if (!canUseSales(role)) return <SalesGate />;
  return (
    <CatalogPage testId={TEST_ID} title="Sales" description={`Contacts, companies, forecast, and tasks for ${config?.kavelPublicHost ?? ""}.`}>
      <SalesTabs value={tab} onChange={setTab} />
      {tab === "contacts" && <ContactsTab caller={caller} selectedId={contactId} onSelect={setContactId} />}
      {tab === "companies" && <CompaniesTab caller={caller} selectedId={companyId} onSelect={setCompanyId} />}
      {tab === "forecast" && <ForecastTab caller={caller} />}
      {tab === "tasks" && <TasksTab caller={caller} />}
    </CatalogPage>
  );
}
