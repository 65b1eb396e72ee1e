// The frame of the catalogue-like workspace pages (the boards list, the sales pages): a scrolling
// column with the page's title, its description and an optional action, then the page's sections.
import type { ReactNode } from "react";
import { PageScroll, PageTitle } from "../../shell/pageLayout";

export interface CatalogPageProps {
  testId: string;
  title: ReactNode;
  description?: ReactNode;
  /** On the right of the title. */
  action?: ReactNode;
  children?: ReactNode;
}

export function CatalogPage({ testId, title, description, action, children }: CatalogPageProps) {
  return (
    <PageScroll testId={testId}>
      <PageTitle description={description} action={action}>
        {title}
      </PageTitle>
      {children}
    </PageScroll>
  );
}
