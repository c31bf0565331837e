// CTagwellDlg: the main dialog, which builds the RFID job name and prints it.
#pragma once

#include "controls.h"
#include "dialog.h"

// The data that fits the document name after "myTest.txt_vmRFID_" and the two codes.
const int kMaxDataChars = 108;

class CTagwellDlg : public CDialogEx
{
public:
    explicit CTagwellDlg(CWnd *pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnPrintClicked();
    void OnExitClicked();
    void OnFieldChanged();

    HICON m_hIcon;
    CComboBox m_cbPrinter;
    CEdit m_editData;
    CComboBox m_cbBank;
    CComboBox m_cbMode;

    DECLARE_MESSAGE_MAP()
};
