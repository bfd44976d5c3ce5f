#pragma once
// The report model's unit: one include for the whole element tree, the
// runtime's bases and the report. Each concept lives in its own header
// beside its .cpp; include those where one or two are enough.
#include "platform/core/DateUtils.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxPaper.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxTypes.h"
#include "report/model/lvxComponent.h"
#include "report/model/lvxFillsFrames.h"
#include "report/model/lvxView.h"
#include "report/model/lvxFormats.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxLinePictureView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxReportDataSets.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxParentForm.h"
#include "report/model/lvxReport.h"
